// The atlas page as text: its policy, its data blocks, and what it lets
// a hostile folder put into it.

#include "render/atlas_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/line_list.h"
#include "render/atlas_script.h"
#include "render/map_picture.h"
#include "render/sha256.h"
#include "test_maps.h"

namespace {

using render_test::mainMap;

// Lowercase with the high half of each byte first, to match the digests in the table below.
std::string hex(const std::array<std::uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

TEST(Sha256, KnownDigestsAcrossTheBlockEdges) {
  struct Case {
    std::string input;
    std::string digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first padded block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(sha256(c.input)), c.digest) << c.input.size() << " bytes";
  // Three bytes give four characters; one byte left over gives two and "==", two left over give
  // three and "=".
  const std::uint8_t bytes[] = {'M', 'a', 'n', 'M', 'a'};
  EXPECT_EQ(base64(bytes, 3), "TWFu");
  EXPECT_EQ(base64(bytes, 4), "TWFuTQ==");
  EXPECT_EQ(base64(bytes, 5), "TWFuTWE=");
}

// Makes a prediction for a main map. The picture is read from the text itself, so the stale hexes
// on the page follow from the map and not from values set by hand.
FilePrediction mainMapFile(const std::string& name, const std::string& text) {
  FilePrediction file;
  file.name = ".\\" + name;
  file.outcome = FileOutcome::SectionAdded;
  file.picture = readMapPicture(parseLines(text), false);
  file.drawn = true;
  file.staleHexes = file.picture->staleHexes.size();
  return file;
}

// Every text between open and the close after it. Plain searches: the
// library's regular expressions recurse per character, which a page's
// kilobytes of script overflow under the sanitizers.
std::vector<std::string> between(const std::string& text, const std::string& open, const std::string& close) {
  std::vector<std::string> found;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const std::size_t end = text.find(close, at);
    // An opening without its close is left out, and the search ends there.
    if (end == std::string::npos) break;
    found.push_back(text.substr(at, end - at));
    // Going on after the close keeps the pieces from overlapping.
    at = end + close.size();
  }
  return found;
}

// An empty close is found at once, so each match gives an empty piece and the search moves on by
// the length of piece alone. piece must not be empty, or it would not move at all.
std::size_t occurrences(const std::string& text, const std::string& piece) { return between(text, piece, "").size(); }

TEST(AtlasPage, PolicyAllowsExactlyTheOwnScriptAndStyle) {
  const std::string page = buildAtlas({mainMapFile("a.map", mainMap({"012", "345"}))}, "f");
  const std::vector<std::string> policy = between(page, "Content-Security-Policy\" content=\"", "\"");
  ASSERT_EQ(policy.size(), 1u);
  const std::vector<std::string> scripts = between(page, "<script>", "</script>");
  const std::vector<std::string> styles = between(page, "<style>", "</style>");
  ASSERT_EQ(scripts.size(), 1u);
  ASSERT_EQ(styles.size(), 1u);
  // A policy names an inline script or style by the hash of its exact text between the tags, so
  // one added space or line break would make the browser refuse it.
  const auto hashOf = [](const std::string& text) {
    const auto digest = sha256(text);
    return "'sha256-" + base64(digest.data(), digest.size()) + "'";
  };
  EXPECT_EQ(policy[0], "default-src 'none'; script-src " + hashOf(scripts[0]) + "; style-src " + hashOf(styles[0]) +
                           "; img-src 'none'; base-uri 'none'; form-action 'none'");
  // The script goes into the page byte for byte; escaping it would change what runs.
  EXPECT_EQ(scripts[0], kAtlasScript);
}

// Frames drawn while a large table is still coming in lay it out again and
// again; the page asks the browser to wait for the element after the script.
TEST(AtlasPage, DrawingWaitsForTheEndOfThePage) {
  const std::string page = buildAtlas({mainMapFile("a.map", mainMap({"012", "345"}))}, "f");
  const std::size_t headEnd = page.find("</head>");
  const std::size_t link = page.find("<link rel=\"expect\" href=\"#atlas-end\" blocking=\"render\">");
  ASSERT_NE(link, std::string::npos);
  EXPECT_LT(link, headEnd);
  EXPECT_EQ(occurrences(page, "id=\"atlas-end\""), 1u);
  const std::size_t marker = page.find("<span id=\"atlas-end\" hidden></span>");
  ASSERT_NE(marker, std::string::npos);
  // rfind takes the last script and the last section, so the marker follows all of them and the
  // wait covers them too.
  EXPECT_GT(marker, page.rfind("</script>"));
  EXPECT_GT(marker, page.rfind("</section>"));
}

TEST(AtlasPage, HostileNamesAndLinesStayText) {
  // Markup is tried in a map's name, a submap's name and parent, a stop's name and message, and
  // the folder's title.
  FilePrediction map = mainMapFile("<img src=x onerror=alert(1)>.map", mainMap({"01", "23"}));
  FilePrediction submap;
  submap.name = ".\\</script><b>.map";
  submap.outcome = FileOutcome::SubmapIgnored;
  submap.parent = "</script><script>alert(2)</script>\x1b[31m";
  FilePrediction stop;
  stop.name = ".\\\"q\" & 'a'.pdt";
  stop.isMap = false;
  stop.outcome = FileOutcome::Stops;
  stop.errorKind = "FileOpenError";
  stop.errorMessage = "Unable to open file \".\\<x>\": gone";
  const std::string page = buildAtlas({map, submap, stop}, "<folder>");

  // One script that runs, and data blocks that the parser cannot leave early.
  EXPECT_EQ(occurrences(page, "<script"), 2u);
  // The script itself and the data block of the one map with a picture make two; a closing tag let
  // through from a name would raise the count.
  EXPECT_EQ(occurrences(page, "</script"), 2u);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;.map"), std::string::npos);
  EXPECT_NE(page.find("submap of &lt;/script&gt;&lt;script&gt;alert(2)&lt;/script&gt;\\x1b[31m: ignored"),
            std::string::npos);
  // Double quotes and ampersands are escaped; single quotes stay as they are.
  EXPECT_NE(page.find("&quot;q&quot; &amp; 'a'.pdt"), std::string::npos);
  EXPECT_NE(page.find("Folder atlas: &lt;folder&gt;"), std::string::npos);
}

TEST(AtlasPage, TwoCharactersAHexFromAlphabetsWithoutMarkup) {
  // Elevations 0 to F and every code from " " to "_" across 64 hexes.
  std::string elevations, section;
  // Elevations repeat every 16 hexes while the codes run once from space (32) to "_" (95), so one
  // row covers both alphabets.
  for (int i = 0; i < 64; ++i) {
    elevations += "0123456789ABCDEF"[i % 16];
    section += static_cast<char>(' ' + i);
  }
  FilePrediction file = mainMapFile("a.map", mainMap({elevations}, {section}));
  const MapPicture& picture = *file.picture;
  // Without a stale hex the loop below would not reach the second half of the elevation digits.
  ASSERT_FALSE(picture.staleHexes.empty());
  const std::string page = buildAtlas({file}, "f");
  const std::vector<std::string> blocks = between(page, "<script type=\"text/plain\" class=\"hexes\">", "</script>");
  ASSERT_EQ(blocks.size(), 1u);
  const std::string& data = blocks[0];
  // 64 elevation characters, a line break and 64 section characters make 129.
  ASSERT_EQ(data.size(), 2 * 64 + 1u);
  EXPECT_EQ(data[64], '\n');
  const std::string sideDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < 64; ++i) {
    const bool stale = std::count(picture.staleHexes.begin(), picture.staleHexes.end(), i) > 0;
    // A stale hex adds 16 to its elevation: 3 is written "3" when current and "J", index 19, when
    // stale.
    EXPECT_EQ(data[i], "0123456789ABCDEFGHIJKLMNOPQRSTUV"[i % 16 + (stale ? 16 : 0)]) << i;
    // The code's distance from space picks the character, so space gives "A" and "_" gives "/".
    EXPECT_EQ(data[65 + i], sideDigits[i]) << i;
  }
}

TEST(AtlasPage, StaleHexesListedByColumnAndRowWithBothCodes) {
  // Flat ground: the computed codes are all " "; the section marks two hexes.
  FilePrediction file = mainMapFile("a.map", mainMap({"000", "000"}, {"   ", " !("}));
  const std::string page = buildAtlas({file}, "f");
  // Columns and rows count from 0, so "!" and "(" in the second row are columns 1 and 2 of row 1.
  EXPECT_NE(page.find("stale hexes (2): click one"), std::string::npos);
  EXPECT_NE(page.find("data-column=\"1\" data-row=\"1\" data-computed=\"0\">column 1, row 1: the section has "
                      "&quot;!&quot; (up), a run writes &quot; &quot; (no embankment)"),
            std::string::npos);
  EXPECT_NE(page.find("data-column=\"2\" data-row=\"1\" data-computed=\"0\">column 2, row 1: the section has "
                      "&quot;(&quot; (down), a run writes"),
            std::string::npos);
}

}  // namespace
