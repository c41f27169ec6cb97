// The clean town, its note and its reading: the table of the list's remarks
// and how the reading follows the town.
#include "data/town_name.h"

#include <gtest/gtest.h>

#include <string>

namespace quelbin {
namespace {

// Each row gives a city, a town and its reading as the list holds them, then the clean town, note
// and clean reading that CleanTownName must return; an empty string means that field must come
// back empty.
struct Case {
  const char* city;
  const char* town;
  const char* reading;
  const char* cleanTown;
  const char* note;
  const char* cleanReading;
};

class CleanTownTest : public ::testing::TestWithParam<Case> {};

TEST_P(CleanTownTest, TownNoteAndReading) {
  const Case& c = GetParam();
  TextArena arena;
  // The arena lives in the test body, so it outlasts all three checks on the result.
  const CleanTown clean = CleanTownName(c.city, c.town, c.reading, arena);
  EXPECT_EQ(clean.town, c.cleanTown);
  EXPECT_EQ(clean.note, c.note);
  EXPECT_EQ(clean.reading, c.cleanReading);
}

// A remark that starts with the municipality's own name ("境町の次に…", "直島町一円") or names no town at
// all leaves the town and reading empty and moves the whole text into the note. A remark naming a
// different town (大島町 in 西海市) keeps that town. A bare "一円" is kept as the town. In a bracketed
// group, a floor such as "１階" joins the town while other text becomes the note, and the reading
// loses the same groups.
INSTANTIATE_TEST_SUITE_P(
    ListRemarks, CleanTownTest,
    ::testing::Values(
        Case{"札幌市中央区", "以下に掲載がない場合", "イカニケイサイガナイバアイ", "",
             "以下に掲載がない場合", ""},
        Case{"猿島郡境町", "境町の次に番地がくる場合", "サカイマチノツギニバンチガクルバアイ", "",
             "境町の次に番地がくる場合", ""},
        Case{"北都留郡小菅村", "小菅村の次に１〜６６３番地がくる場合",
             "コスゲムラノツギニ１−６６３バンチガクルバアイ", "",
             "小菅村の次に１〜６６３番地がくる場合", ""},
        Case{"仲多度郡琴平町", "琴平町の次に１〜４２６番地がくる場合（川東）",
             "コトヒラチョウノツギニ１−４２６バンチガクルバアイ（カワヒガシ）", "",
             "琴平町の次に１〜４２６番地がくる場合（川東）", ""},
        Case{"岡谷市", "岡谷市の次に番地がくる場合", "オカヤシノツギニバンチガクルバアイ", "",
             "岡谷市の次に番地がくる場合", ""},
        Case{"西海市", "大島町の次に番地がくる場合", "オオシマチョウノツギニバンチガクルバアイ",
             "大島町", "大島町の次に番地がくる場合", "オオシマチョウ"},
        Case{"香川郡直島町", "直島町一円", "ナオシマチョウイチエン", "", "直島町一円", ""},
        Case{"犬上郡多賀町", "一円", "イチエン", "一円", "", "イチエン"},
        Case{"千代田区", "大手町（次のビルを除く）", "オオテマチ（ツギノビルヲノゾク）", "大手町",
             "次のビルを除く", "オオテマチ"},
        Case{"金沢市", "大桑町（ア、イ、ロ甲、和）", "オオクワマチ（ア、イ、ロコウ、ワ）", "大桑町",
             "ア、イ、ロ甲、和", "オオクワマチ"},
        Case{"仙台市青葉区", "中央アエル（１階）", "チュウオウアエル（１カイ）", "中央アエル１階",
             "", "チュウオウアエル１カイ"},
        Case{"仙台市青葉区", "中央アエル（地階・階層不明）",
             "チュウオウアエル（チカイ・カイソウフメイ）", "中央アエル", "地階・階層不明",
             "チュウオウアエル"},
        Case{"名古屋市中村区", "名駅ミッドランドスクエア（高層棟）（１階）",
             "メイエキミッドランドスクエア（コウソウトウ）（１カイ）",
             "名駅ミッドランドスクエア高層棟１階", "",
             "メイエキミッドランドスクエアコウソウトウ１カイ"},
        Case{"名古屋市中村区", "名駅ミッドランドスクエア（高層棟）（地階・階層不明）",
             "メイエキミッドランドスクエア（コウソウトウ）（チカイ・カイソウフメイ）",
             "名駅ミッドランドスクエア高層棟", "地階・階層不明",
             "メイエキミッドランドスクエアコウソウトウ"},
        Case{"中央区", "晴海オフィスタワーＸ（３４階）", "ハルミオフィスタワーＸ（３４カイ）",
             "晴海オフィスタワーＸ３４階", "", "ハルミオフィスタワーＸ３４カイ"},
        Case{"中央区", "高師町（清水）", "タカシチョウ（シミズ）", "高師町", "清水",
             "タカシチョウ"},
        // Kyoto's street notes: the reading names the town alone.
        Case{"京都市上京区", "一町目（上長者町通堀川東入、東堀川通上長者町上る）", "イッチョウメ",
             "一町目", "上長者町通堀川東入、東堀川通上長者町上る", "イッチョウメ"},
        Case{"千代田区", "千代田", "チヨダ", "千代田", "", "チヨダ"},
        // A group that does not close keeps the town before it.
        Case{"千歳市", "協和（８８−２、２７１−１０", "キョウワ（８８−２、２７１−１０", "協和",
             "８８−２、２７１−１０", "キョウワ"}));

// Per these rows, a leading "…郡" is cut only when what follows ends in 町 or 村. So 郡山市 and 大和郡山市
// keep their 郡, and 札幌市中央区 stays whole.
TEST(MunicipalityNameTest, DropsTheDistrictOnlyBeforeATownOrVillage) {
  const std::pair<const char*, const char*> cases[] = {
      {"猿島郡境町", "境町"}, {"北都留郡小菅村", "小菅村"}, {"香川郡直島町", "直島町"},
      {"郡山市", "郡山市"},   {"大和郡山市", "大和郡山市"}, {"札幌市中央区", "札幌市中央区"},
      {"岡谷市", "岡谷市"},
  };
  // On failure, the city is streamed into the message.
  for (const auto& [city, own] : cases) EXPECT_EQ(MunicipalityName(city), own) << city;
}

}  // namespace
}  // namespace quelbin
