// Fuzz target: one 240-byte USER.BBS record decoded and laid out.
//
// The input is the record (shorter inputs padded with zero bytes); bytes
// 240 to 479, where present, are the user before it (else that user is the
// record's complement), and bytes 480 to 491 the privilege map. Checked:
// the record image as its renderings allow (first byte blank, numbers only
// blanks, a minus and digits, flags T or F, dates and times digits, bit
// strings X and "."), every byte of it written, nothing of the user before
// left in it, and the skip mark taken from bit 0 of byte 164. The record is
// also read as the first 240 bytes of a Maximus 3 record whose bytes 240 to
// 459 are the input's there, its privilege the level at 404; and the
// findings of both say "zeros only" exactly for a record of zeros.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "convert/decode_user_record.h"
#include "convert/user_plausibility.h"
#include "fuzz_checks.h"

namespace {

using namespace quilmet;
constexpr std::size_t kRecord = convert::kUserRecordSize;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // On the heap, each alone, so that a read or write past one is caught.
    auto user = std::make_unique<convert::UserRecord>();
    auto previous = std::make_unique<convert::UserRecord>();
    auto privMap = std::make_unique<convert::PrivMap>();
    std::memcpy(user->bytes.data(), data, std::min(size, kRecord));
    for (std::size_t i = 0; i < kRecord; ++i) {
        previous->bytes[i] =
            size >= 2 * kRecord ? data[kRecord + i] : static_cast<std::uint8_t>(~user->bytes[i]);
    }
    for (std::size_t i = 0; i < privMap->size(); ++i) {
        const std::size_t at = 2 * kRecord + i;
        (*privMap)[i] = at < size ? data[at] : static_cast<std::uint8_t>(250 + i);
    }

    // The run's way: one entry and one image for every user, the previous
    // user's values still in them.
    auto entry = std::make_unique<convert::UserlogEntry>();
    convert::SetEntryDefaults(*entry);
    auto image = std::make_unique<convert::DbfRecord>();
    convert::DecodeUserFields(*previous, convert::UserLayout::kMaximus2, *privMap,
                              convert::kDefaultPrivLevels, *entry);
    convert::LayOutRecord(*entry, *image);
    convert::DecodeUserFields(*user, convert::UserLayout::kMaximus2, *privMap,
                              convert::kDefaultPrivLevels, *entry);
    convert::LayOutRecord(*entry, *image);

    // The same user as the first of a run.
    auto fresh = std::make_unique<convert::UserlogEntry>();
    convert::SetEntryDefaults(*fresh);
    convert::DecodeUserFields(*user, convert::UserLayout::kMaximus2, *privMap,
                              convert::kDefaultPrivLevels, *fresh);
    const convert::DbfRecord first = fuzz::LayOut(*fresh);

    fuzz::CheckRecord(first);
    fuzz::Check(image->bytes == first.bytes, "a value of the user before stayed in the record");
    fuzz::Check(entry->skipUser == ((user->bytes[164] & 1) != 0),
                "the skip mark is not bit 0 of byte 164");

    auto maximus3 = std::make_unique<convert::UserRecord>(*user);
    if (size > kRecord) {
        std::memcpy(maximus3->bytes.data() + kRecord, data + kRecord,
                    std::min(size - kRecord, convert::kMaximus3RecordSize - kRecord));
    }
    auto fromLevel = std::make_unique<convert::UserlogEntry>();
    convert::SetEntryDefaults(*fromLevel);
    convert::DecodeUserFields(*maximus3, convert::UserLayout::kMaximus3, *privMap,
                              convert::kDefaultPrivLevels, *fromLevel);
    fuzz::CheckRecord(fuzz::LayOut(*fromLevel));
    for (const auto& [record, layout] :
         {std::pair{user.get(), convert::UserLayout::kMaximus2},
          std::pair{maximus3.get(), convert::UserLayout::kMaximus3}}) {
        const convert::Findings findings = convert::FindImplausible(*record, layout);
        const std::size_t length = convert::RecordSizeOf(layout);
        const bool zeros =
            std::all_of(record->bytes.begin(), record->bytes.begin() + static_cast<long>(length),
                        [](std::uint8_t b) { return b == 0; });
        fuzz::Check((findings == convert::kZeroRecord) == zeros,
                    "zeros only said of a record that is not, or not of one that is");
    }
    return 0;
}
