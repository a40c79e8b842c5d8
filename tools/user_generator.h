// Invented but plausible Maximus users, for the user file generator
// (make_users) and the conversion benchmark: the same SEED always gives the
// same users, on any host. The generator is our own and every integer is laid
// down byte by byte, little-endian, as the BBS wrote it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace make_users {

inline constexpr std::size_t kRecordSize = 240;
using Record = std::array<std::uint8_t, kRecordSize>;
// Maximus 3's record: the 240 bytes of Maximus 2's, then more of the user.
inline constexpr std::size_t kMaximus3RecordSize = 460;
using Maximus3Record = std::array<std::uint8_t, kMaximus3RecordSize>;

// splitmix64: small, fast, and fully defined by us, so a seed means the same file everywhere.
struct Random {
    std::uint64_t state;

    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A value from lo to hi, both included.
    std::uint32_t Range(std::uint32_t lo, std::uint32_t hi) {
        return lo + static_cast<std::uint32_t>(Next() % (std::uint64_t{hi} - lo + 1));
    }
    // True about once in `n` calls.
    bool OneIn(std::uint32_t n) { return Next() % n == 0; }
    template <typename T, std::size_t N>
    T Pick(const std::array<T, N>& list) {
        return list[Next() % N];
    }
};

template <std::size_t N>
void PutByte(std::array<std::uint8_t, N>& r, std::size_t offset, std::uint32_t value) {
    r[offset] = static_cast<std::uint8_t>(value & 0xFF);
}

template <std::size_t N>
void PutWord(std::array<std::uint8_t, N>& r, std::size_t offset, std::uint32_t value) {
    PutByte(r, offset, value);
    PutByte(r, offset + 1, value >> 8);
}

template <std::size_t N>
void PutLong(std::array<std::uint8_t, N>& r, std::size_t offset, std::uint32_t value) {
    PutWord(r, offset, value);
    PutWord(r, offset + 2, value >> 16);
}

// The text, then NULs to the end of its `size` bytes; a text that fills the field has no NUL.
template <std::size_t N>
void PutText(std::array<std::uint8_t, N>& r, std::size_t offset, std::size_t size,
             std::string_view text) {
    for (std::size_t i = 0; i < size; ++i) {
        PutByte(r, offset + i, i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
    }
}

// MS-DOS packed date and time words.
inline std::uint32_t PackedDate(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
    return ((year - 1980) << 9) | (month << 5) | day;
}

inline std::uint32_t PackedTime(std::uint32_t hour, std::uint32_t minute, std::uint32_t second) {
    return (hour << 11) | (minute << 5) | (second / 2);
}

// A date and time word pair somewhere in the years the board was running.
// The draws are separate statements: argument order is unspecified, and the file must not
// depend on the compiler.
template <std::size_t N>
void PutStamp(std::array<std::uint8_t, N>& r, std::size_t offset, Random& rnd) {
    std::uint32_t year = rnd.Range(1990, 1995);
    std::uint32_t month = rnd.Range(1, 12);
    std::uint32_t day = rnd.Range(1, 28);
    std::uint32_t hour = rnd.Range(0, 23);
    std::uint32_t minute = rnd.Range(0, 59);
    std::uint32_t second = rnd.Range(0, 59);
    PutWord(r, offset, PackedDate(year, month, day));
    PutWord(r, offset + 2, PackedTime(hour, minute, second));
}

// Texts are in code page 437, as a DOS board stored them. A hex escape swallows every hex
// digit after it, so a letter a-f that follows one starts a new literal piece.
// The names stand in columns.
// clang-format off
inline constexpr std::array<std::string_view, 36> kFirstNames = {
    "John",     "Mary",         "Robert",      "Linda",      "Michael",   "Susan",
    "David",    "Karen",        "Christopher", "Patricia",   "Gary",      "Wendy",
    "Brian",    "Sue",          "Tom",         "Dave",       "Hans",      "Klaus",
    "Ingrid",   "Pierre",       "Ivan",        "Yuki",       "J\x81rgen", "Bj\x94rn",
    "Jos\x82",  "Fran\x87ois",  "Ren\x82",     "Andr\x82",   "G\x94ran",  "Ra\xA3l",
    "Mar\xA1" "a", "Ang\x82lique", "Zo\x89",   "S\x94ren",   "\x8Fsa",    "Hel\x82na"};

inline constexpr std::array<std::string_view, 36> kLastNames = {
    "Smith",        "Johnson",       "Williams",     "Brown",       "Jones",
    "Miller",       "Davis",         "Wilson",       "Anderson",    "Taylor",
    "Dupont",       "Kowalski",      "O'Brien",      "MacDonald",   "van der Berg",
    "Novak",        "Hoffmann",      "Weiss",        "Fischer",     "Johansson",
    "Thibodeaux",   "Nakamura",      "M\x81ller",    "Schr\x94" "der", "Gonz\xA0lez",
    "Mart\xA1nez",  "Garc\xA1" "a",  "Br\x84ndstr\x94m", "Lef\x8Avre", "Nu\xA4" "ez",
    "Bergstr\x94m", "K\x94hler",     "Wei\xE1" "enberger", "Oppenheimer-Westbrook",
    "Castellanos-Villanueva", "Fontaine"};

inline constexpr std::array<std::string_view, 8> kMiddleNames = {
    "Alexander", "Marie", "Elizabeth", "James", "Lee", "Ann", "Jean-Luc", "Ren\x82" "e"};
// clang-format on

inline constexpr std::array<std::string_view, 24> kAliases = {
    "Night Owl",     "The Modem Man", "Dr. Byte",      "Zmodem Kid",   "Bit Bucket",
    "Lurker",        "Stormbringer",  "D\x82j\x85 Vu", "Baud Rat",     "Carrier Lost",
    "ASCII Artist",  "Echo Mail",     "Wildcat",       "Fido Fan",     "R\x94ntgen",
    "Packet Rat",    "Sector Zero",   "Null Modem",    "Hayes Hacker", "Xmodem Xena",
    "Cheap Thrills", "M\x81sli",      "Le Fant\x93me", "Grey Ghost"};

inline constexpr std::array<std::string_view, 30> kCities = {"Toronto, ON",
                                                             "Chicago, IL",
                                                             "Austin, TX",
                                                             "Seattle, WA",
                                                             "Boston, MA",
                                                             "San Jos\x82, CA",
                                                             "Melbourne, VIC",
                                                             "London",
                                                             "M\x81nchen",
                                                             "K\x94ln",
                                                             "D\x81sseldorf",
                                                             "Z\x81rich",
                                                             "Saarbr\x81"
                                                             "cken",
                                                             "Malm\x94",
                                                             "G\x94teborg",
                                                             "Link\x94ping",
                                                             "Troms\x94",
                                                             "\x8Frhus",
                                                             "Montr\x82"
                                                             "al, QC",
                                                             "Qu\x82"
                                                             "bec, QC",
                                                             "Li\x8Age",
                                                             "N\x8Cmes",
                                                             "Bogot\xA0",
                                                             "M\xA0laga",
                                                             "C\xA2rdoba",
                                                             "Le\xA2n",
                                                             "Wien",
                                                             "Gen\x8Ave",
                                                             "Springfield, IL",
                                                             "Halifax, NS"};

inline constexpr std::array<std::string_view, 20> kPasswords = {
    "FALCON", "MODEM1",     "SECRET",   "ZMODEM",  "OPUSFAN", "BLUEBOX",     "PASSWORD",
    "FIDO",   "HACKER99",   "ELEPHANT", "TUESDAY", "ROSEBUD", "GRANDMOTHER", "KERMIT",
    "X",      "SYSOP4EVER", "MAPLE",    "ASDF",    "DRAGON7", "QWERTY"};

// Privilege indexes as stored at byte 140, weighted towards ordinary callers:
// 0 twit, 1 disgrace, 2 limited, 3 normal ... 9 assistant sysop, 10 sysop, 11 hidden.
inline constexpr std::array<std::uint8_t, 20> kPrivileges = {3, 3, 3, 3, 3, 3, 2, 2, 4,  4,
                                                             5, 5, 6, 7, 8, 1, 0, 9, 11, 3};

// Default protocol codes: mostly a small number, sometimes one of the special codes 248-255.
inline constexpr std::array<std::uint8_t, 14> kProtocols = {0, 1, 2,   3,   4,   5,   6,
                                                            7, 9, 248, 250, 252, 254, 255};

// Nothing is bigger than the field, so a full name is at most 35 characters and a NUL.
struct Name {
    std::array<char, 36> chars{};
    std::size_t length = 0;

    void Append(std::string_view part) {
        for (char c : part) {
            if (length < chars.size() - 1) chars[length++] = c;
        }
    }
    std::string_view View() const { return {chars.data(), length}; }
};

inline Name MakeUserName(Random& rnd) {
    std::string_view first = rnd.Pick(kFirstNames);
    std::string_view last = rnd.Pick(kLastNames);
    Name name;
    name.Append(first);
    name.Append(" ");
    if (rnd.OneIn(5)) {
        std::string_view middle = rnd.Pick(kMiddleNames);
        // Only when it fits: a name cut in mid-word is not what a caller typed.
        if (first.size() + middle.size() + last.size() + 2 <= name.chars.size() - 1) {
            name.Append(middle);
            name.Append(" ");
        }
    }
    name.Append(last);
    return name;
}

struct Phone {
    std::array<char, 15> chars{};
    std::size_t length = 0;
};

// "(416) 555-0123" or "+49 89 5550123": 14 characters, one NUL in the 15-byte field.
inline Phone MakePhone(Random& rnd) {
    Phone phone;
    int written = 0;
    if (rnd.OneIn(4)) {
        unsigned country = rnd.Range(30, 49);
        unsigned area = rnd.Range(10, 99);
        unsigned line = rnd.Range(5550000, 5559999);
        written = std::snprintf(phone.chars.data(), phone.chars.size(), "+%02u %02u %07u", country,
                                area, line);
    } else {
        unsigned area = rnd.Range(201, 989);
        unsigned line = rnd.Range(0, 9999);
        written =
            std::snprintf(phone.chars.data(), phone.chars.size(), "(%03u) 555-%04u", area, line);
    }
    phone.length = written > 0 ? static_cast<std::size_t>(written) : 0;
    return phone;
}

// One user; `index` 0 is the sysop, who owns the board and its first record.
inline void MakeUser(Record& r, std::uint32_t index, Random& rnd) {
    r.fill(0);
    bool sysop = index == 0;

    Name name = MakeUserName(rnd);
    PutText(r, 0, 36, name.View());
    PutText(r, 36, 36, rnd.Pick(kCities));
    // Many callers never picked an alias; the sysop always goes by "Sysop".
    PutText(r, 72, 21, sysop ? std::string_view("Sysop") : rnd.OneIn(3) ? "" : rnd.Pick(kAliases));
    Phone phone = MakePhone(rnd);
    PutText(r, 93, 15,
            rnd.OneIn(8) ? std::string_view() : std::string_view(phone.chars.data(), phone.length));
    PutWord(r, 108, index);  // lastread pointer: the user's slot in the lastread file
    PutWord(r, 110, 0);      // time remaining, set only while a door runs
    // 16-byte password field, of which the exporter takes the first 8: a password of 8 or
    // more letters leaves no NUL among them.
    PutText(r, 112, 16, rnd.Pick(kPasswords));

    PutWord(r, 128, sysop ? rnd.Range(1500, 4000) : rnd.Range(1, 900));  // calls so far
    PutByte(r, 130, rnd.Range(0, 2) * 2 + 2);                            // help level
    PutByte(r, 133, rnd.Range(0, 2));                     // video: 0 TTY, 1 ANSI, 2 AVATAR
    PutByte(r, 134, rnd.OneIn(6) ? rnd.Range(1, 5) : 0);  // nulls after each line
    PutByte(r, 135, rnd.Range(0, 255) & 0x5D);            // first flag byte
    PutWord(r, 138, rnd.Range(0, 255) & 0x9B);            // second flag word

    // Privilege index, now and then a twit: Maximus 2 keeps the twit's -2
    // in the low byte (254), its high byte either the sign's 0xFF or 0.
    std::uint32_t privilege = sysop           ? 10
                              : rnd.OneIn(12) ? (rnd.OneIn(2) ? 0x00FE : 0xFFFE)
                                              : rnd.Pick(kPrivileges);
    PutWord(r, 140, privilege);

    PutByte(r, 161, kRecordSize / 20);  // record length in 20-byte units
    PutWord(r, 162, rnd.Range(0, 90));  // minutes online today
    // Bit 0 marks a deleted user (the exporter skips it); bit 1 is a second account flag.
    std::uint32_t deletion = 0;
    if (!sysop && rnd.OneIn(8)) deletion |= 1;
    if (sysop || rnd.OneIn(6)) deletion |= 2;
    PutWord(r, 164, deletion);
    PutLong(r, 166, rnd.Range(0, 400));   // messages posted
    PutLong(r, 170, rnd.Range(0, 9000));  // messages read

    PutByte(r, 174, rnd.OneIn(10) ? 0 : rnd.OneIn(8) ? 132 : 80);  // screen width
    PutByte(r, 175, rnd.OneIn(5) ? (rnd.OneIn(2) ? 43 : 50) : (rnd.OneIn(3) ? 24 : 25));
    PutWord(r, 176, rnd.OneIn(4) ? rnd.Range(0, 5000) : 0);  // netmail credit, cents
    PutWord(r, 178, rnd.OneIn(4) ? rnd.Range(0, 2000) : 0);  // netmail debit, cents

    // Subscription: bit 0 of byte 190 makes the expiry date count, bit 1 the minute count.
    // Fields not in force may still hold what an earlier subscription left behind.
    std::uint32_t expiry = rnd.OneIn(5) ? 1 : 0;
    if (rnd.OneIn(5)) expiry |= 2;
    if ((expiry & 1) != 0 || rnd.OneIn(4)) PutStamp(r, 182, rnd);
    if ((expiry & 2) != 0 || rnd.OneIn(4)) {
        PutLong(r, 186, rnd.OneIn(3) ? rnd.Range(1, 1439) : rnd.Range(1440, 200000));
    }
    PutByte(r, 190, expiry);
    PutByte(r, 191, expiry ? rnd.Range(1, 3) : 0);  // privilege once expired

    PutStamp(r, 192, rnd);                           // last call
    for (std::size_t key = 196; key < 200; ++key) {  // keys 1-8, 9-16, 17-24, 25-32
        PutByte(r, key, rnd.OneIn(2) ? 0 : rnd.Range(1, 255));
    }
    PutByte(r, 200, rnd.OneIn(2) ? 0 : rnd.OneIn(6) ? 25 : rnd.Range(1, 5));  // language
    PutByte(r, 201, rnd.Pick(kProtocols));

    std::uint32_t downloaded = sysop ? rnd.Range(100000, 900000) : rnd.Range(0, 60000);
    // Kilobytes uploaded, downloaded, and downloaded today.
    PutLong(r, 202, sysop ? rnd.Range(50000, 500000) : rnd.Range(0, downloaded / 4 + 10));
    PutLong(r, 206, downloaded);
    PutLong(r, 210, rnd.OneIn(3) ? rnd.Range(0, downloaded < 3000 ? downloaded : 3000) : 0);
}

// Maximus 3's twelve default classes (ACCESS.CTL), in the order of Maximus 2's
// privileges: Transient (the twits), Demoted ... Sysop, Hidden.
inline constexpr std::array<std::uint16_t, 12> kClassLevels = {0,  10, 20, 30, 40,  50,
                                                               60, 70, 80, 90, 100, 65535};

// The user of a Maximus 2 record as Maximus 3 keeps it: the same first 240
// bytes with struct_len 23, the privilege as its class's level at 404 (the
// old word at 140 stays, as Maximus 3 no longer reads it), and what Maximus 3
// added beyond: first call, password change, file counts, areas, birthday,
// points and the last new-files check, drawn from `rnd`: a stream of their
// own, so that the users stay those of the same seed's Maximus 2 file.
inline void MakeMaximus3User(Maximus3Record& r, const Record& old, Random& rnd) {
    r.fill(0);
    for (std::size_t i = 0; i < old.size(); ++i) r[i] = old[i];
    PutByte(r, 161, kMaximus3RecordSize / 20);
    // Byte 140 as Maximus 2's decoding reads it: 0 to 8 are classes 1 to 9,
    // 9 to 11 stay, anything else (a twit's 254 among them) is class 0.
    unsigned index = old[140];
    if (index < 9) index += 1;
    if (index > 11) index = 0;
    PutWord(r, 404, kClassLevels[index]);

    PutStamp(r, 240, rnd);  // first call
    PutStamp(r, 244, rnd);  // last password change
    std::uint32_t uploads = rnd.Range(0, 40);
    PutLong(r, 248, uploads);
    PutLong(r, 252, rnd.Range(0, 400));
    PutLong(r, 256, rnd.OneIn(3) ? rnd.Range(1, 10) : 0);
    PutText(r, 262, 64, rnd.OneIn(2) ? "1" : "GENERAL");
    PutText(r, 326, 64, rnd.OneIn(2) ? "1" : "UPLOADS");
    if (!rnd.OneIn(3)) {
        PutByte(r, 390, rnd.Range(1, 28));
        PutByte(r, 391, rnd.Range(1, 12));
    }
    PutLong(r, 392, uploads * 10);
    PutStamp(r, 400, rnd);  // last new-files check
}

}  // namespace make_users
