#include "core/equations.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace trellin;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Harvested {
  std::vector<int> indices;
  std::vector<double> scores;
};

Harvested Harvest(CEquations& list, int room = 64) {
  Harvested h{std::vector<int>(room, -7), std::vector<double>(room, -7.0)};
  const int n = list.harvest(h.indices.data(), h.scores.data());
  h.indices.resize(n);
  h.scores.resize(n);
  return h;
}

// Fills a list with (index, score) pairs, in order; the caller empties it.
void AddAll(CEquations& list, const std::vector<std::pair<int, double>>& entries) {
  for (const auto& e : entries) list.Add(e.first, e.second);
}

TEST(Equations, EmptyListHarvestsNothingAndIgnoresDeletes) {
  CEquations list;
  std::vector<int> indices(2, -7);
  std::vector<double> scores(2, -7.0);
  EXPECT_EQ(list.harvest(indices.data(), scores.data()), 0);
  EXPECT_EQ(indices, std::vector<int>(2, -7));
  EXPECT_EQ(scores, std::vector<double>(2, -7.0));
  list.Delete(0);
  list.DeleteAll();
  EXPECT_EQ(list.next, nullptr);
}

// Entries are kept in ascending score order; of equal scores the one added
// last comes first; a NaN score goes to the end, and a later entry that
// reaches it moves past it.
TEST(Equations, AddKeepsScoreOrderWithLaterEqualScoresFirst) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> added;
    std::vector<int> indices;
  } cases[] = {
      {"ascending", {{5, -1.0}, {6, 2.0}, {7, 0.5}}, {5, 7, 6}},
      {"equal scores", {{0, 0.0}, {1, 0.0}}, {1, 0}},
      {"equal among others", {{1, 1.0}, {2, 0.0}, {3, 1.0}, {4, 2.0}, {5, 1.0}}, {2, 5, 3, 1, 4}},
      {"infinities", {{1, 0.0}, {2, INFINITY}, {3, -INFINITY}}, {3, 1, 2}},
      {"NaN", {{0, 1.0}, {1, 3.0}, {9, kNaN}, {5, 2.0}, {6, 4.0}}, {0, 5, 1, 9, 6}},
      {"NaN first", {{9, kNaN}, {2, -5.0}}, {9, 2}},
  };
  for (const Case& c : cases) {
    CEquations list;
    AddAll(list, c.added);
    const Harvested h = Harvest(list);
    EXPECT_EQ(h.indices, c.indices) << c.what;
    // Every entry carries the score it was added with.
    for (size_t i = 0; i < h.indices.size(); i++)
      for (const auto& e : c.added)
        if (e.first == h.indices[i]) {
          if (std::isnan(e.second)) {
            EXPECT_TRUE(std::isnan(h.scores[i])) << c.what;
          } else {
            EXPECT_EQ(h.scores[i], e.second) << c.what;
          }
        }
    list.DeleteAll();
  }
  CEquations list;
  AddAll(list, {{5, -1.0}, {6, 2.0}, {7, 0.5}});
  EXPECT_EQ(Harvest(list).scores, (std::vector<double>{-1.0, 0.5, 2.0}));
  list.DeleteAll();
}

TEST(Equations, DeleteRemovesOnlyTheFirstMatch) {
  CEquations list;
  AddAll(list, {{3, 1.0}, {4, 0.7}, {3, 0.5}});
  list.Delete(3);  // the lower score, nearer the head
  Harvested h = Harvest(list);
  EXPECT_EQ(h.indices, (std::vector<int>{4, 3}));
  EXPECT_EQ(h.scores, (std::vector<double>{0.7, 1.0}));
  list.Delete(8);  // no such entry
  EXPECT_EQ(Harvest(list).indices, (std::vector<int>{4, 3}));
  list.DeleteAll();

  // Of two equal scores the later one goes.
  CEquations* first = list.Add(3, 0.0);
  list.Add(3, 0.0);
  list.Delete(3);
  EXPECT_EQ(list.next, first);
  EXPECT_EQ(first->next, nullptr);
  list.DeleteAll();
  EXPECT_EQ(list.next, nullptr);
  list.Add(1, 1.0);  // usable again after DeleteAll
  EXPECT_EQ(Harvest(list).indices, std::vector<int>{1});
  list.DeleteAll();
}

// Slot numbers keep their full width: data sets with more than 32768
// variables must not select the wrong moves.
TEST(Equations, WideSlotNumbersRoundTrip) {
  CEquations list;
  // -25536 and 40000 share their low 16 bits, as do 5 and 65541.
  AddAll(list, {{-25536, 1.0}, {40000, 2.0}, {INT_MAX, 3.0}, {70000, 4.0}, {65536 + 5, 5.0}});
  EXPECT_EQ(Harvest(list).indices, (std::vector<int>{-25536, 40000, INT_MAX, 70000, 65541}));
  list.Delete(40000);
  EXPECT_EQ(Harvest(list).indices, (std::vector<int>{-25536, INT_MAX, 70000, 65541}));
  list.Delete(5);     // not the same as 65541
  list.Delete(4464);  // not the same as 70000
  EXPECT_EQ(Harvest(list).indices, (std::vector<int>{-25536, INT_MAX, 70000, 65541}));
  list.DeleteAll();
}

TEST(Equations, UpdateScoreReplacesTheEntry) {
  double a[] = {0, 0, 1.0, 0.5};
  double b[] = {0, 0, 4.0, 0};
  double c[] = {0, 0, 2.0, 0};
  CEquations list;
  AddAll(list, {{2, -3.0}, {1, 4.0}, {7, 5.0}});
  list.UpdateScore(2, a, b, c);  // 4 + 2 - 1 - 0.5
  Harvested h = Harvest(list);
  EXPECT_EQ(h.indices, (std::vector<int>{1, 2, 7}));
  EXPECT_EQ(h.scores, (std::vector<double>{4.0, 4.5, 5.0}));
  list.DeleteAll();

  list.UpdateScore(2, a, b, c);  // nothing to remove: only the add
  h = Harvest(list);
  EXPECT_EQ(h.indices, std::vector<int>{2});
  EXPECT_EQ(h.scores, std::vector<double>{4.5});
  list.DeleteAll();
}

}  // namespace
