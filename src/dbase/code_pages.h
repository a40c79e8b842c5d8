// The DOS code pages a board's texts may be in, and the language driver
// byte (header byte 29) that tells dBase readers which one a table uses.
#pragma once

#include <array>
#include <cstdint>

namespace quilmet::dbase {

struct CodePageDriver {
    std::uint16_t codePage;
    std::uint8_t languageDriver;
};

// The pages of the boards: US, Western Europe, Central Europe, Turkish,
// Portuguese, Icelandic, Canadian French, Nordic, Cyrillic, Greek.
inline constexpr std::array<CodePageDriver, 10> kCodePageDrivers{{
    {437, 0x01},
    {737, 0x6A},
    {850, 0x02},
    {852, 0x64},
    {857, 0x6B},
    {860, 0x24},
    {861, 0x67},
    {863, 0x1C},
    {865, 0x66},
    {866, 0x65},
}};

// The language driver byte of a code page; 0 for a page not in the table.
constexpr std::uint8_t LanguageDriverOf(std::uint16_t codePage) {
    for (const CodePageDriver& entry : kCodePageDrivers) {
        if (entry.codePage == codePage) return entry.languageDriver;
    }
    return 0;
}

// The code page a language driver byte names; 0 for a byte not in the table.
constexpr std::uint16_t CodePageOf(std::uint8_t languageDriver) {
    for (const CodePageDriver& entry : kCodePageDrivers) {
        if (entry.languageDriver == languageDriver) return entry.codePage;
    }
    return 0;
}

}  // namespace quilmet::dbase
