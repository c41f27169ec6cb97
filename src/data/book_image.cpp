// The answer image: see book_image.h.
//
// The image, all words native-endian:
//   header: magic, version, flags (1 areas, 2 offices), string count, string
//           bytes, area codes, area entries, office codes, office entries
//   per section (areas, then offices): codes (sorted), starts (codes + 1 entry
//           indices), entries (kEntryFields string ids each)
//   string offsets (strings + 1), then the string bytes, padded to a word.
// A code with one area or office has that one entry; a code with several has
// the shared entry first and then each area or office in list order.
#include "data/book_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace quelbin {

namespace {

constexpr std::size_t kFields = AddressBook::kEntryFields;

using Fields = std::array<std::string_view, kFields>;

class ImageBuilder {
 public:
  ImageBuilder() {
    ids_.reserve(1 << 19);
    strings_.emplace_back();
    ids_.emplace(std::string_view(), 0);
  }

  // Lays out one section from `records`, grouped by code. An area is its
  // prefecture, city and clean town (`dedup`); an office is each record.
  template <typename Record, typename FieldsOf>
  void section(const std::vector<Record>& records, FieldsOf fieldsOf, bool dedup) {
    Section& p = sections_.emplace_back();
    // Records of a code in list order, the codes ascending.
    std::vector<std::uint64_t> order(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      order[i] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(records[i].code)) << 32 | i;
    }
    std::sort(order.begin(), order.end());
    std::vector<Fields> distinct;
    for (std::size_t i = 0; i < order.size();) {
      const std::int32_t code = records[order[i] & 0xFFFFFFFFu].code;
      Fields shared = fieldsOf(records[order[i] & 0xFFFFFFFFu]);
      distinct.clear();
      for (; i < order.size() && records[order[i] & 0xFFFFFFFFu].code == code; ++i) {
        const Fields f = fieldsOf(records[order[i] & 0xFFFFFFFFu]);
        keepShared(shared, f, 0);
        auto same = distinct.end();
        if (dedup) {
          same = std::find_if(distinct.begin(), distinct.end(), [&](const Fields& d) {
            return d[0] == f[0] && d[1] == f[1] && d[2] == f[2];
          });
        }
        if (same == distinct.end()) {
          distinct.push_back(f);
        } else {
          keepShared(*same, f, 3);
        }
      }
      p.codes.push_back(code);
      p.starts.push_back(static_cast<std::uint32_t>(p.entries.size() / kFields));
      if (distinct.size() > 1) add(p, shared);
      for (const Fields& d : distinct) add(p, d);
    }
    p.starts.push_back(static_cast<std::uint32_t>(p.entries.size() / kFields));
  }

  std::vector<std::uint32_t> finish(std::uint32_t flags) {
    std::size_t bytes = 0;
    for (std::string_view s : strings_) bytes += s.size();
    std::size_t words = kHeaderWords + strings_.size() + 1 + (bytes + 3) / 4;
    for (const Section& p : sections_) words += p.codes.size() + p.starts.size() + p.entries.size();
    std::vector<std::uint32_t> image;
    image.reserve(words);
    auto put = [&image](std::size_t v) { image.push_back(static_cast<std::uint32_t>(v)); };
    put(kImageMagic);
    put(kAddressBookVersion);
    put(flags);
    put(strings_.size());
    put(bytes);
    for (const Section& p : sections_) {
      put(p.codes.size());
      put(p.entries.size() / kFields);
    }
    for (const Section& p : sections_) {
      for (std::int32_t c : p.codes) put(static_cast<std::uint32_t>(c));
      image.insert(image.end(), p.starts.begin(), p.starts.end());
      image.insert(image.end(), p.entries.begin(), p.entries.end());
    }
    std::size_t offset = 0;
    for (std::string_view s : strings_) {
      put(offset);
      offset += s.size();
    }
    put(offset);
    const std::size_t textStart = image.size();
    image.resize(textStart + (bytes + 3) / 4);
    char* text = reinterpret_cast<char*>(image.data() + textStart);
    for (std::string_view s : strings_) {
      if (s.empty()) continue;  // the empty text may have no data pointer
      std::memcpy(text, s.data(), s.size());
      text += s.size();
    }
    return image;
  }

 private:
  struct Section {
    std::vector<std::int32_t> codes;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> entries;
  };

  static void keepShared(Fields& shared, const Fields& f, std::size_t from) {
    for (std::size_t k = from; k < kFields; ++k) {
      if (shared[k] != f[k]) shared[k] = {};
    }
  }

  void add(Section& p, const Fields& f) {
    for (std::size_t k = 0; k < kFields; ++k) p.entries.push_back(id(k, f[k]));
  }

  // Neighbouring codes mostly share their prefecture, city and readings, so
  // each column remembers its last text before anything else is asked. Only
  // the columns with few distinct texts (prefectures, cities, their readings,
  // local government codes) go through the table; towns, notes, streets and
  // office names are nearly all different and are stored as they come.
  std::uint32_t id(std::size_t column, std::string_view text) {
    if (text.empty()) return 0;
    if (text == last_[column]) return lastId_[column];
    std::uint32_t found;
    if (kInterned[column]) {
      auto [it, inserted] = ids_.emplace(text, static_cast<std::uint32_t>(strings_.size()));
      if (inserted) strings_.push_back(text);
      found = it->second;
    } else {
      found = static_cast<std::uint32_t>(strings_.size());
      strings_.push_back(text);
    }
    last_[column] = text;
    lastId_[column] = found;
    return found;
  }

  // By column of Fields: prefecture, city, town, note, the three readings,
  // jis, office, office reading, street.
  static constexpr bool kInterned[kFields] = {true,  true, false, false, true, true,
                                              false, true, false, false, false};

  std::vector<Section> sections_;
  std::vector<std::string_view> strings_;
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  Fields last_{};
  std::array<std::uint32_t, kFields> lastId_{};
};

Fields areaFields(const AreaRecord& r) {
  return {r.prefecture, r.city, r.cleanTown, r.note, r.prefectureKana, r.cityKana, r.cleanTownKana,
          r.jis,        {},     {},          {}};
}

Fields officeFields(const OfficeRecord& r) {
  return {r.prefecture, r.city, r.town, {}, {}, {}, {}, r.jis, r.office, r.officeKana, r.street};
}

}  // namespace

std::vector<std::uint32_t> MakeBookImage(const AreaTable& areas, const OfficeTable& offices,
                                         std::uint32_t flags) {
  ImageBuilder builder;
  builder.section(areas.records, areaFields, true);
  builder.section(offices.records, officeFields, false);
  return builder.finish(flags);
}

// Takes `image` as the book's answers after checking that every count,
// index and offset in it stays inside it, so a damaged store cannot make a
// lookup read astray. All sums are taken in 64 bits from 32-bit counts, so
// none can wrap.
Status AddressBook::adopt(std::vector<std::uint32_t> image) {
  const Status damaged = Status::Error("答えの表が壊れています");
  if (image.size() < kHeaderWords || image[0] != kImageMagic ||
      image[1] != static_cast<std::uint32_t>(kAddressBookVersion) || (image[2] & ~3u) != 0) {
    return damaged;
  }
  const std::uint32_t flags = image[2];
  const std::uint64_t strings = image[3], bytes = image[4];
  const std::uint64_t counts[2][2] = {{image[5], image[6]}, {image[7], image[8]}};
  std::uint64_t words = kHeaderWords + strings + 1 + (bytes + 3) / 4;
  for (const auto& c : counts) words += c[0] + (c[0] + 1) + c[1] * kEntryFields;
  if (strings == 0 || words != image.size()) return damaged;

  const std::uint32_t* p = image.data() + kHeaderWords;
  Section sections[2];
  for (int k = 0; k < 2; ++k) {
    Section& section = sections[k];
    // A section of a list the book was built without is empty.
    if ((flags & (1u << k)) == 0 && (counts[k][0] != 0 || counts[k][1] != 0)) return damaged;
    section.codeCount = counts[k][0];
    section.codes = reinterpret_cast<const std::int32_t*>(p);
    p += counts[k][0];
    section.starts = p;
    p += counts[k][0] + 1;
    section.entries = p;
    p += counts[k][1] * kEntryFields;
    if (section.starts[0] != 0 || section.starts[section.codeCount] != counts[k][1]) return damaged;
    for (std::size_t i = 0; i < section.codeCount; ++i) {
      // One entry, or the shared entry and two or more areas or offices.
      if (section.starts[i + 1] <= section.starts[i] ||
          section.starts[i + 1] - section.starts[i] == 2 ||
          (i > 0 && section.codes[i] <= section.codes[i - 1])) {
        return damaged;
      }
    }
    for (std::size_t i = 0; i < counts[k][1] * kEntryFields; ++i) {
      if (section.entries[i] >= strings) return damaged;
    }
    if (section.codeCount > 0 &&
        (section.codes[0] < 0 || section.codes[section.codeCount - 1] >= kCodeLimit)) {
      return damaged;
    }
    section.buckets.assign(kCodeLimit / kBucketWidth + 1, 0);
    std::size_t i = 0;
    for (std::size_t b = 0; b < section.buckets.size(); ++b) {
      while (i < section.codeCount &&
             section.codes[i] < static_cast<std::int32_t>(b) * kBucketWidth)
        ++i;
      section.buckets[b] = static_cast<std::uint32_t>(i);
    }
  }
  // String 0 is the empty text that every empty field points to.
  const std::uint32_t* offsets = p;
  if (offsets[0] != 0 || offsets[1] != 0 || offsets[strings] != bytes) return damaged;
  for (std::size_t i = 1; i < strings; ++i) {
    if (offsets[i + 1] < offsets[i]) return damaged;
  }

  image_ = std::move(image);  // the vector's buffer moves, so the views stay valid
  areas_ = std::move(sections[0]);
  offices_ = std::move(sections[1]);
  stringOffsets_ = offsets;
  stringBytes_ = reinterpret_cast<const char*>(offsets + strings + 1);
  hasAreas_ = (flags & 1) != 0;
  hasOffices_ = (flags & 2) != 0;
  return Status::Ok();
}

}  // namespace quelbin
