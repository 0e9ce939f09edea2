/*
 * Finds a text by binary search directly in the bytes of the .mo image, without building an index
 * or copying strings. FindTranslation settles the byte order from the first word, reads the table
 * positions from the header and then fetches entries through Image, whose bounds checks turn a bad
 * offset into no result. The view it returns points into the catalogue, so it is valid only as
 * long as those bytes are.
 */
#include "common/mo_catalogue.h"

#include <cstdint>

namespace quorlin {
namespace {

constexpr std::uint32_t kMagic = 0x950412deu;

struct Image {
    std::string_view bytes;
    bool swapped = false;

    // the 32-bit word at `offset`, or nothing past the end
    std::optional<std::uint32_t> Word(std::size_t offset) const {
        // The offset is compared first, so the subtraction cannot wrap below zero.
        if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
        std::uint32_t b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
        if (swapped) return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        return b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24);
    }

    // entry `index` of the string table at `table`: each entry is a length and an offset
    std::optional<std::string_view> Text(std::uint32_t table, std::uint32_t index) const {
        // Entries are 8 bytes: with the table at 28, entry 3 has its length at 52 and its offset
        // at 56.
        const std::size_t at = static_cast<std::size_t>(table) + static_cast<std::size_t>(index) * 8;
        const auto length = Word(at);
        const auto offset = Word(at + 4);
        if (!length || !offset || *offset > bytes.size() || bytes.size() - *offset < *length) return std::nullopt;
        return bytes.substr(*offset, *length);
    }
};

}  // namespace

std::optional<std::string_view> FindTranslation(std::string_view catalogue, std::string_view original) {
    Image image{catalogue};
    const auto magic = image.Word(0);
    if (!magic) return std::nullopt;
    if (*magic != kMagic) {
        image.swapped = true;
        // A big-endian image first reads as 0xde120495 and matches only once swapped.
        if (image.Word(0) != kMagic) return std::nullopt;
    }
    const auto count = image.Word(8);
    const auto originals = image.Word(12);
    const auto translations = image.Word(16);
    if (!count || !originals || !translations) return std::nullopt;
    // msgfmt sorts the originals by their bytes, so a binary search finds one
    std::uint32_t low = 0;
    std::uint32_t high = *count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const auto text = image.Text(*originals, middle);
        if (!text) return std::nullopt;
        // string_view compares chars as unsigned bytes, which agrees with the sort order for
        // non-ASCII texts too.
        const int order = text->compare(original);
        if (order == 0) {
            const auto translated = image.Text(*translations, middle);
            if (!translated || translated->empty()) return std::nullopt;
            return translated;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

}  // namespace quorlin
