// From an address, written as people write it, to its postal code: the
// address normalised (address_text.h), then read from its start against the
// index (address_index.h): a prefecture (or none), a city (or a designated
// city without its ward, or a town of a district without the district),
// then a town of that city (after a Kyoto street phrase, where the list
// tells towns apart by street). What follows the town decides between the
// town's codes where the list's notes say how: chome or block numbers, a
// street phrase, a building's floor, an office's name. Where nothing
// decides, every code that remains is a candidate and the match is
// ambiguous: it never guesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/address_index.h"
#include "data/address_text.h"

namespace quelbin {

enum class MatchKind : std::uint8_t {
  kUnique,     // the town has one code
  kRange,      // a chome or block range of the list decides it
  kStreet,     // a Kyoto street phrase decides between towns of one name
  kFloor,      // a floor of a building with a code per floor
  kOffice,     // a business with its own code
  kCatchAll,   // a place the list does not name: the city's code for it
  kAmbiguous,  // several codes remain
  kCity,       // nothing but the city
  kNone,       // not found
};
std::string_view MatchName(MatchKind kind);

// How a code given with an address agrees with it.
enum class Verdict : std::uint8_t { kAgree, kDisagree, kNotInList, kNoMatch };
std::string_view VerdictName(Verdict verdict);

// A Kyoto street phrase (normalised) with its verbs spelled one way, as the
// list mostly spells them: 上ル, 上がる → 上る; 下ル, 下がる → 下る; 入ル, 入る → 入.
void CanonicalPhrase(std::string_view phrase, std::string& out);

struct AddressMatch {
  MatchKind kind = MatchKind::kNone;
  std::vector<std::int32_t> codes;    // the candidates, in the list's order
  std::vector<std::uint32_t> areas;   // the areas matched (for an office, its town's)
  std::int64_t office = -1;           // the office matched
  std::vector<std::uint32_t> cities;  // the cities, for a match of the city alone
  std::size_t rest = 0;               // where the input's rest starts, in bytes

  // The code the address decides; -1 when it decides none.
  std::int32_t code() const {
    return codes.size() == 1 && kind != MatchKind::kAmbiguous ? codes.front() : -1;
  }
};

class AddressSearch {
 public:
  explicit AddressSearch(const AddressIndex& index) : index_(index) {}

  // The most of an address that is read: what follows is its rest.
  static constexpr std::size_t kLongestAddress = 4096;

  // Finds `address` (UTF-8; any bytes are safe). The match holds until the
  // next call.
  const AddressMatch& find(std::string_view address);

  // How `given` (-1: not a code) agrees with `match`.
  Verdict check(const AddressMatch& match, std::int32_t given) const;

  // The values that every area (or the office) of `match` shares, each empty
  // where they differ.
  BookEntry shared(const AddressMatch& match) const;

  const AddressIndex& index() const { return index_; }

 private:
  // One reading of the address: a city, and the town found after it (none:
  // the city alone).
  struct Reading {
    std::uint32_t city = 0;
    std::size_t cityEnd = 0;
    std::size_t phrase = 0;     // where a street phrase before the town starts
    std::size_t townStart = 0;  // == townEnd: no town
    std::size_t townEnd = 0;
    Ids towns;
  };
  void readCity(std::uint32_t city, std::size_t cityEnd);
  void consider(const Reading& reading);
  void decide(const Reading& reading);
  void decideTown(const Reading& reading, MatchKind& kind);
  void findOffice(const Reading& reading);
  void finishCodes();

  const AddressIndex& index_;
  NormalizedText text_;
  std::vector<Reading> best_;
  std::size_t bestEnd_ = 0;
  std::size_t bestCityEnd_ = 0;
  std::size_t partEnd_ = 0;  // the end of a part of the town named after it
  AddressMatch match_;
  std::vector<std::uint32_t> picked_;
  std::vector<std::uint32_t> group_;
  std::string before_, after_, phrase_;
};

}  // namespace quelbin
