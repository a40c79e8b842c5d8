// One row of Maximus NG's `users` table (user.db) as the 460-byte Maximus 3
// record the same user has in a USER.BBS: the columns at their offsets, the
// level `priv` at 404, zeros where NG keeps nothing.
//
// NG moves a user between the two by copying each member to the column of
// its name: texts up to their first NUL, the password as its 16 bytes,
// stamps as their date and time words, and every number through a C int,
// so that the 32-bit counters and the protocol byte come back signed. The
// row is turned back exactly: each value must be one the record's member
// can hold, in either reading, or the row is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/user_database.h"
#include "convert/user_record.h"

namespace quilmet::convert {

// How a column's value goes into the record.
enum class ColumnForm : std::uint8_t {
    kText,      // the bytes, at most the member's size; a shorter text ends with a NUL
    kBytes,     // a blob of at most the member's size (the password)
    kUnsigned,  // an integer of 0 to the member's largest value
    kSigned,    // an integer of the member's size read either signed or unsigned
};

struct UserDbColumn {
    std::string_view name;
    ColumnForm form;
    std::uint16_t offset;
    std::uint8_t size;  // bytes of the member in the record
    // What NG keeps of the member, where it is not the member whole.
    std::string_view kept = {};
};

// The columns read, in the order of the query's result.
inline constexpr std::array<UserDbColumn, 27> kUserDbColumns{{
    {"name", ColumnForm::kText, 0, 36, "at most 35 bytes"},
    {"city", ColumnForm::kText, 36, 36, "at most 35 bytes"},
    {"alias", ColumnForm::kText, 72, 21,
     "at most 20 bytes: a 21st, where the record has no NUL, is lost"},
    {"phone", ColumnForm::kText, 93, 15,
     "at most 14 bytes: a 15th, where the record has no NUL, is lost"},
    {"pwd", ColumnForm::kBytes, 112, 16, "the 16 bytes as stored"},
    {"times", ColumnForm::kUnsigned, 128, 2},
    {"video", ColumnForm::kUnsigned, 133, 1},
    {"nulls", ColumnForm::kUnsigned, 134, 1},
    {"bits", ColumnForm::kUnsigned, 135, 1},
    {"bits2", ColumnForm::kUnsigned, 138, 2, "both bytes, 138 the low one"},
    {"delflag", ColumnForm::kUnsigned, 164, 2},
    {"width", ColumnForm::kUnsigned, 174, 1},
    {"len", ColumnForm::kUnsigned, 175, 1},
    {"credit", ColumnForm::kUnsigned, 176, 2},
    {"debit", ColumnForm::kUnsigned, 178, 2},
    {"xp_date_date", ColumnForm::kUnsigned, 182, 2},
    {"xp_date_time", ColumnForm::kUnsigned, 184, 2},
    {"xp_mins", ColumnForm::kSigned, 186, 4, "signed"},
    {"xp_flag", ColumnForm::kUnsigned, 190, 1},
    {"ludate_date", ColumnForm::kUnsigned, 192, 2},
    {"ludate_time", ColumnForm::kUnsigned, 194, 2},
    {"xkeys", ColumnForm::kSigned, 196, 4, "signed; byte k is bits 8k to 8k+7"},
    {"lang", ColumnForm::kUnsigned, 200, 1},
    {"def_proto", ColumnForm::kSigned, 201, 1, "signed: 255 is -1"},
    {"up", ColumnForm::kSigned, 202, 4, "signed"},
    {"down", ColumnForm::kSigned, 206, 4, "signed"},
    {"downtoday", ColumnForm::kSigned, 210, 4, "signed"},
}};
// `priv` is read last, after the columns above.
inline constexpr UserDbColumn kPrivColumn{"priv", ColumnForm::kUnsigned, 404, 2,
                                          "a Maximus 3 level, through the classes"};
inline constexpr std::size_t kUserDbColumnCount = kUserDbColumns.size() + 1;

// The column of result position `index`.
constexpr const UserDbColumn& UserDbColumnAt(std::size_t index) {
    return index < kUserDbColumns.size() ? kUserDbColumns[index] : kPrivColumn;
}

// The column that holds record byte `offset`; null for a byte NG does not
// keep (Maximus 2's privilege at 140 among them: the level is `priv`).
constexpr const UserDbColumn* UserDbColumnHolding(std::size_t offset) {
    for (std::size_t i = 0; i < kUserDbColumnCount; ++i) {
        const UserDbColumn& column = UserDbColumnAt(i);
        if (offset >= column.offset && offset < column.offset + column.size) return &column;
    }
    return nullptr;
}

// The names of the columns read, in that order: what the database is
// opened with.
inline constexpr auto kUserDbColumnNames = [] {
    std::array<std::string_view, kUserDbColumnCount> names{};
    for (std::size_t i = 0; i < kUserDbColumnCount; ++i) names[i] = UserDbColumnAt(i).name;
    return names;
}();
static_assert(kUserDbColumnCount <= console::kMostDatabaseColumns);
// A text the record can hold is kept whole in the row.
static_assert([] {
    for (std::size_t i = 0; i < kUserDbColumnCount; ++i) {
        if (UserDbColumnAt(i).size > console::kKeptValueBytes) return false;
    }
    return true;
}());

// Why a row gives no record.
enum class RowFault : std::uint8_t {
    kNone,
    kNull,        // a NULL where a number belongs
    kNotANumber,  // a text, blob or real where a number belongs
    kOutOfRange,  // a number the member cannot hold
    kTooLong,     // a text or blob longer than the member
    kNotAText,    // a number where a text or the password belongs
};

struct RowVerdict {
    RowFault fault = RowFault::kNone;
    std::uint8_t column = 0;  // result position of the first faulty value
};

// Fills `record` (all 460 bytes) with the user of `row`, read with the
// columns of kUserDbColumnNames; on a fault the record is left partly
// filled and must not be used.
RowVerdict BuildUserRecord(const console::DatabaseRow& row, UserRecord& record);

// "NULL in", "no number in", ... : the fault's words before the column name.
std::string_view RowFaultText(RowFault fault);

}  // namespace quilmet::convert
