#include "convert/user_db_row.h"

#include <cstring>

namespace quilmet::convert {

namespace {

using Kind = console::DatabaseValue::Kind;

// Maximus 3's `struct_len`: the record's length divided by 20.
constexpr std::size_t kStructLenAt = 161;

// Whether `value` fits a member of `size` bytes as the column's form reads it.
bool Fits(const UserDbColumn& column, std::int64_t value) {
    const int bits = column.size * 8;
    const std::int64_t largest = (std::int64_t{1} << bits) - 1;
    const std::int64_t smallest =
        column.form == ColumnForm::kSigned ? -(std::int64_t{1} << (bits - 1)) : 0;
    return value >= smallest && value <= largest;
}

RowFault PutValue(const UserDbColumn& column, const console::DatabaseRow& row,
                  const console::DatabaseValue& value, std::uint8_t* at) {
    switch (column.form) {
        case ColumnForm::kText:
        case ColumnForm::kBytes:
            // NG writes every text and the password, but its schema lets a
            // NULL stand for an empty one.
            if (value.kind == Kind::kNull) return RowFault::kNone;
            if (value.kind != Kind::kText && value.kind != Kind::kBlob) return RowFault::kNotAText;
            if (value.length > column.size) return RowFault::kTooLong;
            if (value.length != 0) std::memcpy(at, console::BytesOf(row, value), value.length);
            return RowFault::kNone;
        case ColumnForm::kUnsigned:
        case ColumnForm::kSigned: break;
    }
    if (value.kind == Kind::kNull) return RowFault::kNull;
    if (value.kind != Kind::kInteger) return RowFault::kNotANumber;
    if (!Fits(column, value.integer)) return RowFault::kOutOfRange;
    // Little-endian, the low bytes: a signed value becomes the bytes the
    // record held before NG read them as a C int.
    auto bits = static_cast<std::uint64_t>(value.integer);
    for (std::size_t i = 0; i < column.size; ++i, bits >>= 8) {
        at[i] = static_cast<std::uint8_t>(bits & 0xFF);
    }
    return RowFault::kNone;
}

}  // namespace

RowVerdict BuildUserRecord(const console::DatabaseRow& row, UserRecord& record) {
    record.bytes.fill(0);
    for (std::size_t index = 0; index < kUserDbColumnCount; ++index) {
        const UserDbColumn& column = UserDbColumnAt(index);
        const RowFault fault =
            PutValue(column, row, row.values[index], record.bytes.data() + column.offset);
        if (fault != RowFault::kNone) return {fault, static_cast<std::uint8_t>(index)};
    }
    // As a 460-byte USER.BBS holds it.
    record.bytes[kStructLenAt] = static_cast<std::uint8_t>(kMaximus3RecordSize / 20);
    return {};
}

std::string_view RowFaultText(RowFault fault) {
    switch (fault) {
        case RowFault::kNone: break;
        case RowFault::kNull: return "NULL in";
        case RowFault::kNotANumber: return "no whole number in";
        case RowFault::kOutOfRange: return "number out of range in";
        case RowFault::kTooLong: return "too long a text in";
        case RowFault::kNotAText: return "no text in";
    }
    return "";
}

}  // namespace quilmet::convert
