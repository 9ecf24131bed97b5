/*
 * Compares version texts by reading both side by side as segments, which are runs of digits or
 * runs of letters, until a pair differs. Each segment has a rank: pre-release words sort below
 * numbers, and numbers sort below other words. Only segments of the same rank compare by value. A
 * version that runs out is padded with a zero number segment, so trailing zeros change nothing and
 * a trailing pre-release word sorts below the plain release.
 */
#include "version_compare.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "core/ascii_case.h"

namespace updrift::server {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Words that mark a release before the one its numbers name, earliest first.
constexpr std::array<std::string_view, 10> kPreReleaseWords = {
    "dev", "snapshot", "nightly", "alpha", "beta", "pre", "preview", "test", "rc", "candidate"};

// Ranks decide across kinds. "2.1-beta3" against "2.1" compares beta (pre-release) with padding 0
// (number), giving −1. "1.0a" against "1.0" compares text with number, giving +1.
enum class SegmentRank { kPreRelease = 0, kNumber = 1, kText = 2 };

struct Segment {
    SegmentRank rank = SegmentRank::kNumber;
    // A default Segment is the number zero; CompareVersions pads with it.
    std::string_view digits = "0";  // without leading zeros, for kNumber
    std::string word;               // lowered, for kPreRelease and kText
    int pre_release_order = 0;
};

// Walks a version text segment by segment: runs of digits and runs of letters; everything
// else separates.
class SegmentReader {
public:
    explicit SegmentReader(std::string_view text) : text_(text) {}

    bool Next(Segment& out) {
        while (pos_ < text_.size() && !IsDigit(text_[pos_]) && !IsLetter(text_[pos_])) ++pos_;
        if (pos_ >= text_.size())
            return false;
        std::size_t start = pos_;
        if (IsDigit(text_[pos_])) {
            while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
            std::string_view digits = text_.substr(start, pos_ - start);
            // Leading zeros are stripped, so "007" becomes "7" and "000" becomes "0". Equal
            // numbers then have equal digit texts.
            std::size_t first = digits.find_first_not_of('0');
            out.rank = SegmentRank::kNumber;
            out.digits =
                first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
            out.word.clear();
            return true;
        }
        while (pos_ < text_.size() && IsLetter(text_[pos_])) ++pos_;
        // Lowered so that "Beta" and "BETA" match the list.
        out.word = AsciiLowered(text_.substr(start, pos_ - start));
        auto found = std::find(kPreReleaseWords.begin(), kPreReleaseWords.end(), out.word);
        if (found != kPreReleaseWords.end()) {
            out.rank = SegmentRank::kPreRelease;
            // The list position is the order: alpha (3) < beta (4) < rc (8).
            out.pre_release_order = static_cast<int>(found - kPreReleaseWords.begin());
        } else {
            out.rank = SegmentRank::kText;
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

int Sign(int value) {
    return (value > 0) - (value < 0);
}

int CompareSegments(const Segment& a, const Segment& b) {
    if (a.rank != b.rank)
        return static_cast<int>(a.rank) < static_cast<int>(b.rank) ? -1 : 1;
    switch (a.rank) {
        case SegmentRank::kNumber:
            // Arbitrary length: a longer digit run (without leading zeros) is the larger number.
            if (a.digits.size() != b.digits.size())
                return a.digits.size() < b.digits.size() ? -1 : 1;
            // Equal-length digit texts order the same as their numbers. "12" against "9" is
            // already decided by length, 2 > 1.
            return Sign(a.digits.compare(b.digits));
        case SegmentRank::kPreRelease:
            if (a.pre_release_order != b.pre_release_order) {
                return a.pre_release_order < b.pre_release_order ? -1 : 1;
            }
            // Two uses of the same word tie, so the following number decides: in "beta3" against
            // "beta2", 3 > 2.
            return 0;
        case SegmentRank::kText:
            // Other words compare byte by byte in lower case.
            return Sign(a.word.compare(b.word));
    }
    return 0;
}

}  // namespace

bool IsComparableVersion(std::string_view version) {
    // A single digit anywhere is enough; for example, "v" fails while "build 7" passes.
    return std::any_of(version.begin(), version.end(), IsDigit);
}

int CompareVersions(std::string_view a, std::string_view b) {
    SegmentReader reader_a(a);
    SegmentReader reader_b(b);
    // "1.0" against "1.0.0" ends with a padded 0 against 0, which is equal, so the result is 0.
    const Segment zero;  // what a version that ran out contributes: "1.0" equals "1.0.0"
    for (;;) {
        Segment seg_a;
        Segment seg_b;
        bool has_a = reader_a.Next(seg_a);
        bool has_b = reader_b.Next(seg_b);
        // The loop ends once both texts are used up; each call to Next either consumes input or
        // reports the end.
        if (!has_a && !has_b)
            return 0;
        int order = CompareSegments(has_a ? seg_a : zero, has_b ? seg_b : zero);
        if (order != 0)
            return order;
    }
}

}  // namespace updrift::server
