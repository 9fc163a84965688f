/*
 * Checks two properties of the scenario generator: a seed gives equal files, arguments and input
 * each time it is used, and the file names within one scenario have no reserved character, no
 * trailing dot or space, and no twin that differs only in ASCII letter case.
 */
#include "fixtures/random_scenario.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ascii_case.h"

namespace {

// A saved mismatch is run again by its seed alone, whatever ran before it.
TEST(RandomScenario, ASeedAlwaysGivesTheSameScenario) {
  for (std::uint64_t seed : {1u, 2u, 77u, 4000u}) {
    const random_scenario::Scenario a = random_scenario::makeScenario(seed);
    // The result is dropped on purpose: the call would disturb any state kept between calls. For
    // seed 1 the order is 1, 2, 1, and the third must equal the first.
    random_scenario::makeScenario(seed + 1);
    const random_scenario::Scenario b = random_scenario::makeScenario(seed);
    ASSERT_EQ(a.files.size(), b.files.size());
    for (std::size_t i = 0; i < a.files.size(); ++i) {
      EXPECT_EQ(a.files[i].name, b.files[i].name);
      EXPECT_EQ(a.files[i].bytes, b.files[i].bytes);
    }
    EXPECT_EQ(a.arguments, b.arguments);
    EXPECT_EQ(a.input, b.input);
  }
}

// Only names both systems hold alike: otherwise the builds differ by design.
TEST(RandomScenario, NamesBothSystemsHoldAlike) {
  for (std::uint64_t seed = 1; seed <= 500; ++seed) {
    std::set<std::string> folded;
    for (const random_scenario::File& file : random_scenario::makeScenario(seed).files) {
      SCOPED_TRACE(file.name);
      EXPECT_EQ(file.name.find_first_of("\\/:*?\"<>|"), std::string::npos);
      EXPECT_NE(file.name.back(), '.');
      EXPECT_NE(file.name.back(), ' ');
      std::string lower = file.name;
      for (char& c : lower) c = static_cast<char>(platform::asciiLower(c));
      // The set starts empty for each seed, so "A.map" and "a.map" clash within one scenario but
      // not across two.
      EXPECT_TRUE(folded.insert(lower).second) << "two names equal but for letter case";
    }
  }
}

}  // namespace
