// Where the run puts things on its 80 x 25 screen, and in which colours.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace quilmet::run::layout {

// The banner frame and the two windows: left, top, right, bottom.
struct Box {
    std::int16_t left, top, right, bottom;
};
inline constexpr Box kBanner = {1, 1, 80, 10};
inline constexpr Box kProgressWindow = {11, 11, 71, 17};
inline constexpr Box kStatusWindow = {11, 18, 71, 22};

// The rows of the banner's centred lines.
inline constexpr std::uint8_t kTitleRow = 3;
inline constexpr std::uint8_t kCreditsRow = 4;
inline constexpr std::uint8_t kPurposeRow = 6;
inline constexpr std::uint8_t kPurposeRow2 = 7;

// Every text inside the windows, their titles included, starts here.
inline constexpr std::uint8_t kTextColumn = 13;
inline constexpr std::uint8_t kUsersRow = 12;
inline constexpr std::uint8_t kNoticeRow = 15;
inline constexpr std::uint8_t kProgressRow = 16;
// The running record number, behind "Currently converting record #".
inline constexpr std::uint8_t kCountColumn = 43;
inline constexpr std::uint8_t kCountWidth = 8;
// The one-line result: the summary or the fatal message.
inline constexpr std::uint8_t kStatusRow = 20;

// Where the cursor waits, below the windows, during and after the run.
inline constexpr std::uint8_t kCursorColumn = 1;
inline constexpr std::uint8_t kCursorRow = 23;

inline constexpr console::Colour kBackground = console::kBlack;
inline constexpr console::Colour kBannerColour = console::kWhite;
inline constexpr console::Colour kBannerTextColour = console::kYellow;
inline constexpr console::Colour kProgressColour = console::kLightGreen;
inline constexpr console::Colour kStatusColour = console::kLightRed;
inline constexpr console::Colour kTextColour = console::kWhite;

}  // namespace quilmet::run::layout
