#include "core/regmodels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/run/programs.h"
#include "rng/rng.h"
#include "tests/stream_text.h"
#include "tests/test_support.h"

using namespace trellin;

namespace {

RegressorSet Set(std::initializer_list<int> members) {
  RegressorSet s;
  for (int v : members) s.insert(v);
  return s;
}

struct Entry {
  double logpost;
  std::vector<int> regressors;
  bool operator==(const Entry& o) const {
    return logpost == o.logpost && regressors == o.regressors;
  }
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  os << "(" << e.logpost << ":";
  for (int v : e.regressors) os << " " << v;
  return os << ")";
}

// The entries of a list, best first; checks that the count agrees.
std::vector<Entry> Entries(const CRegression& head) {
  std::vector<Entry> out;
  for (const CRegression* e = head.next; e != nullptr; e = e->next)
    out.push_back({e->logpost, e->regressors.members()});
  EXPECT_EQ(head.nmodels, static_cast<int>(out.size()));
  return out;
}

ListBound Bounded(int maxModels) { return ListBound{true, maxModels}; }

// Heads own their entries only through DeleteAll.
struct List {
  explicit List(const ListBound& bound) : head(bound) {}
  List() : head(ListBound{false, 1000000}) {}
  ~List() { head.DeleteAll(); }
  CRegression head;
};

FILE* FileWith(const std::string& text) {
  FILE* f = tmpfile();
  fputs(text.c_str(), f);
  rewind(f);
  return f;
}

}  // namespace

TEST(RetainedList, WindowAndDuplicateRules) {
  struct Offer {
    double score;
    RegressorSet set;
    int result;
  };
  struct Case {
    const char* name;
    std::vector<Offer> offers;
    std::vector<Entry> expected;
  } cases[] = {
      {"empty list takes any first offer", {{-1e9, Set({4}), 1}}, {{-1e9, {4}}}},
      {"above the best goes to the front, window ignored",
       {{-10.0, Set({1}), 1}, {-9.0, Set({2}), 1}, {-5.0, Set({3}), 1}},
       {{-5.0, {3}}, {-9.0, {2}}, {-10.0, {1}}}},
      // Two paths to one set can round its score apart (scores of all-zero
      // data reached from different sets); a set is one model.
      {"a set the list holds is refused whatever its score",
       {{-0.17812501094015998, Set({2, 3, 4}), 1},
        {-0.17812501094016001, Set({2, 3, 4}), 0},
        {-0.17812501094015995, Set({2, 3, 4}), 0},
        {0.5, Set({2, 3, 4}), 0},
        {-1.0, Set({2, 3}), 1}},
       {{-0.17812501094015998, {2, 3, 4}}, {-1.0, {2, 3}}}},
      {"b - 3 refused, b - 2 inserted",
       {{0.0, Set({1}), 1}, {-3.0, Set({2}), 0}, {-2.0, Set({3}), 1}},
       {{0.0, {1}}, {-2.0, {3}}}},
      {"exactly b with the best set refused, another set goes first",
       {{0.0, Set({1, 2}), 1}, {0.0, Set({1, 2}), 0}, {0.0, Set({1}), 1}},
       {{0.0, {1}}, {0.0, {1, 2}}}},
      {"equal score and set behind other equal-score entries is refused",
       {{0.0, Set({9}), 1},
        {-1.0, Set({1}), 1},
        {-1.0, Set({2}), 1},
        {-1.0, Set({3}), 1},
        {-1.0, Set({1}), 0},
        {-1.0, Set({2}), 0},
        {-1.0, Set({4}), 1}},
       {{0.0, {9}}, {-1.0, {4}}, {-1.0, {3}}, {-1.0, {2}}, {-1.0, {1}}}},
      {"the best's score with a set behind other best-scoring entries is refused",
       {{0.0, Set({1}), 1}, {0.0, Set({2}), 1}, {0.0, Set({1}), 0}, {0.5, Set({3}), 1}},
       {{0.5, {3}}, {0.0, {2}}, {0.0, {1}}}},
      {"below every entry and within the window is appended",
       {{0.0, Set({1}), 1}, {-0.5, Set({2}), 1}, {-1.0, Set({3}), 1}, {-0.2, Set({4}), 1}},
       {{0.0, {1}}, {-0.2, {4}}, {-0.5, {2}}, {-1.0, {3}}}},
      {"a score that is not a number is refused",
       {{0.0, Set({1}), 1}, {std::nan(""), Set({2}), 0}},
       {{0.0, {1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    for (const Offer& o : c.offers) EXPECT_EQ(list.head.AddReg(o.score, o.set), o.result);
    EXPECT_EQ(Entries(list.head), c.expected);
  }
}

TEST(RetainedList, BoundedListEvictsTheLastEntryWithTwoLines) {
  List list(Bounded(3));
  testing::internal::CaptureStdout();
  // Equal lowest scores: the one inserted first stands last and goes first.
  EXPECT_EQ(list.head.AddReg(-1.0, Set({1})), 1);
  EXPECT_EQ(list.head.AddReg(-2.0, Set({2})), 1);
  EXPECT_EQ(list.head.AddReg(-2.0, Set({3})), 1);
  const std::string quiet = testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet, "");

  testing::internal::CaptureStdout();
  EXPECT_EQ(list.head.AddReg(-1.5, Set({4})), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "before nmodels = 4 :: nmaxmodels = 3 :: bestmodel = -1.00000\n"
            "after nmodels = 3 :: nmaxmodels = 3\n");
  EXPECT_EQ(Entries(list.head), (std::vector<Entry>{{-1.0, {1}}, {-1.5, {4}}, {-2.0, {3}}}));

  // The new entry is the last one: it is evicted itself and the offer still counts.
  testing::internal::CaptureStdout();
  EXPECT_EQ(list.head.AddReg(-2.1, Set({5})), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "before nmodels = 4 :: nmaxmodels = 3 :: bestmodel = -1.00000\n"
            "after nmodels = 3 :: nmaxmodels = 3\n");
  EXPECT_EQ(Entries(list.head), (std::vector<Entry>{{-1.0, {1}}, {-1.5, {4}}, {-2.0, {3}}}));
}

TEST(RetainedList, UnboundedListGrowsSilently) {
  List list;  // unbounded
  testing::internal::CaptureStdout();
  for (int i = 0; i < 50; i++) EXPECT_EQ(list.head.AddReg(-0.01 * i, Set({i})), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Entries(list.head).size(), 50u);
}

TEST(RetainedList, DeleteKeepsTheWindowAroundTheBest) {
  List list;
  list.head.Delete();  // empty: nothing happens
  EXPECT_TRUE(Entries(list.head).empty());

  list.head.AddReg(-1.0, Set({1}));
  list.head.AddReg(-2.0, Set({2}));
  list.head.AddReg(-3.0, Set({3}));  // within the window of -1.0 when offered
  list.head.AddReg(0.5, Set({4}));   // new best: -2.0 and -3.0 now lie outside
  EXPECT_EQ(Entries(list.head).size(), 4u);
  list.head.Delete();
  EXPECT_EQ(Entries(list.head), (std::vector<Entry>{{0.5, {4}}, {-1.0, {1}}}));

  // Any reference: everything at or below ln 0.1 from it goes, the best too.
  list.head.DeleteNotRelevant(10.0);
  EXPECT_TRUE(Entries(list.head).empty());

  list.head.AddReg(-7.0, Set({}));
  list.head.Delete();
  EXPECT_EQ(Entries(list.head), (std::vector<Entry>{{-7.0, {}}}));
}

TEST(RetainedList, DeleteAllEmptiesAndTheHeadStartsAfresh) {
  List list(Bounded(2));
  list.head.AddReg(0.0, Set({1}));
  list.head.AddReg(-0.5, Set({2}));
  list.head.DeleteAll();
  EXPECT_EQ(list.head.nmodels, 0);
  EXPECT_EQ(list.head.next, nullptr);
  // Far below the old best, accepted as on a new head; the bound still holds.
  EXPECT_EQ(list.head.AddReg(-100.0, Set({3})), 1);
  EXPECT_EQ(list.head.AddReg(-100.5, Set({4})), 1);
  testing::internal::CaptureStdout();
  list.head.AddReg(-100.7, Set({5}));
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Entries(list.head), (std::vector<Entry>{{-100.0, {3}}, {-100.5, {4}}}));
}

TEST(RetainedList, WeightsAndInclusionProbabilities) {
  List list;
  double p[4] = {7, 7, 7, 7};
  EXPECT_EQ(list.head.NormalizeWeights(), 0.0);
  list.head.MakeCovProbs(4, p);
  for (double v : p) EXPECT_EQ(v, 0.0);

  list.head.AddReg(-3.0, Set({0, 2}));
  EXPECT_EQ(list.head.NormalizeWeights(), 1.0);
  EXPECT_EQ(list.head.next->weight, 1.0);

  list.head.AddReg(-3.0 - std::log(2.0), Set({0, 1, 9}));  // 9 is beyond the count
  EXPECT_DOUBLE_EQ(list.head.NormalizeWeights(), 1.5);
  EXPECT_DOUBLE_EQ(list.head.next->weight, 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(list.head.next->next->weight, 1.0 / 3.0);

  list.head.MakeCovProbs(4, p);
  EXPECT_DOUBLE_EQ(p[0], 1.0);  // in every retained regression
  EXPECT_DOUBLE_EQ(p[1], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(p[2], 2.0 / 3.0);
  EXPECT_EQ(p[3], 0.0);  // in none
}

// The list's rules on a plain vector, walked from the front: what the
// retained list must do whatever structure it keeps.
class PlainList {
 public:
  PlainList(bool bounded, int maxModels, double window = 10.0)
      : bounded_(bounded), max_(maxModels), cut_(1.0 / window) {}
  int AddReg(double x, const std::vector<int>& set, std::string& console) {
    size_t at = 0;
    if (!entries_.empty() && !(x > entries_[0].logpost)) {
      if (!(std::exp(x - entries_[0].logpost) > cut_)) return 0;
      while (at < entries_.size() && entries_[at].logpost > x) at++;
    }
    for (const Entry& e : entries_)
      if (e.regressors == set) return 0;  // a set the list holds, whatever its score
    entries_.insert(entries_.begin() + at, Entry{x, set});
    while (bounded_ && static_cast<int>(entries_.size()) > max_) {
      char line[200];
      snprintf(line, sizeof line, "before nmodels = %d :: nmaxmodels = %d :: bestmodel = %.5lf\n",
               static_cast<int>(entries_.size()), max_, entries_[0].logpost);
      console += line;
      entries_.pop_back();
      snprintf(line, sizeof line, "after nmodels = %d :: nmaxmodels = %d\n",
               static_cast<int>(entries_.size()), max_);
      console += line;
    }
    return 1;
  }
  void DeleteNotRelevant(double r) {
    std::vector<Entry> kept;
    for (const Entry& e : entries_)
      if (std::exp(e.logpost - r) > cut_) kept.push_back(e);
    entries_.swap(kept);
  }
  const std::vector<Entry>& entries() const { return entries_; }
  void Clear() { entries_.clear(); }
  void Load(const std::vector<Entry>& front) {
    entries_.insert(entries_.begin(), front.begin(), front.end());
  }

 private:
  bool bounded_;
  int max_;
  double cut_;
  std::vector<Entry> entries_;
};

// Long random runs of offers, prunings and evictions, many of them tied or
// on the window's edge, on lists long enough to fill many index blocks:
// the list holds what the plain walk holds, offer by offer.
TEST(RetainedList, AgreesWithThePlainWalkOnLongRandomRuns) {
  struct Run {
    bool bounded;
    int maxModels;
    int offers;
    double grid;     // scores on multiples of this below a moving best: ties
    bool unordered;  // starts from a file out of order
    int trend;       // 0: random places; 1: offers mostly rising, -1: mostly falling
    double window = 10.0;
  } runs[] = {{false, 0, 40000, 1e-3, false, 0},      {true, 700, 30000, 1e-4, false, 0},
              {true, 3, 3000, 0.25, false, 0},        {false, 0, 20000, 0.0, false, 0},
              {true, 300, 3000, 1e-3, true, 0},       {false, 0, 3000, 0.0, false, 1},
              {true, 1000, 6000, 0.0, false, -1},     {false, 0, 40000, 1e-3, false, 0, 2.5},
              {true, 500, 20000, 0.0, false, 0, 1e3}, {false, 0, 5000, 0.0, false, 0, 1.0001}};
  for (const Run& run : runs) {
    SCOPED_TRACE(testing::Message() << "bounded " << run.bounded << " max " << run.maxModels
                                    << " window " << run.window);
    const double lnWindow = std::log(run.window);
    // Offers reach a little beyond the window's edge.
    const double reach = lnWindow + 0.1;
    Mt19937 g;
    g.Seed(run.offers);
    auto uniform = [&g]() { return g.Next() / 4294967296.0; };
    List list(ListBound{run.bounded, run.maxModels, stdout, run.window});
    PlainList plain(run.bounded, run.maxModels, run.window);
    std::string expected, console;
    double best = 0.0, rising = 0.0;
    std::vector<RegressorSet> recent(16);
    size_t longest = 0;
    if (run.unordered) {
      FILE* f = FileWith("-1.5 0 2 -1\n-0.5 0 1 -1\n-1.0 0 -1 -1\n-0.5 0 1 3\n");
      list.head.LoadAll(2, f);
      fclose(f);
      plain.Load({{-1.5, {1}}, {-0.5, {0}}, {-1.0, {}}, {-0.5, {0, 2}}});
      ASSERT_EQ(Entries(list.head), plain.entries());
    }
    for (int i = 0; i < run.offers; i++) {
      const double u = uniform();
      if (u < 0.002) {
        const double r = best - 3.0 * uniform();
        list.head.DeleteNotRelevant(r);
        plain.DeleteNotRelevant(r);
      } else if (u < 0.005) {
        list.head.Delete();
        if (!plain.entries().empty()) plain.DeleteNotRelevant(plain.entries()[0].logpost);
      } else if (u < 0.00503) {
        list.head.DeleteAll();
        plain.Clear();
      } else {
        if (uniform() < 0.01) best += uniform();  // a new best now and then
        double x = best - reach * uniform();
        if (run.trend != 0 && uniform() < 0.9) {
          // Runs at the front (each a new best) or at the back (each the
          // lowest so far), filling the index's first or last blocks.
          rising += 1e-4;
          x = run.trend > 0 ? best + rising : best - 2.0 + 1.0 / (1.0 + rising);
        }
        if (run.grid > 0.0) x = best - run.grid * std::floor((best - x) / run.grid);
        const double edge = uniform();
        if (edge < 0.02) x = best - lnWindow;  // on the window's edge
        if (edge > 0.98) x = best - lnWindow + 1e-12;
        // Sets of 1 to 3 of 4096 variables; a tenth of the offers repeat a
        // recent set under another score.
        RegressorSet set;
        if (!recent.empty() && uniform() < 0.1) {
          set = recent[g.Next() % recent.size()];
        } else {
          for (int k = 0, m = 1 + static_cast<int>(g.Next() % 3); k < m; k++)
            set.insert(g.Next() % 4096);
          recent[g.Next() % recent.size()] = set;
        }
        if (run.bounded) testing::internal::CaptureStdout();
        const int got = list.head.AddReg(x, set);
        if (run.bounded) console += testing::internal::GetCapturedStdout();
        ASSERT_EQ(got, plain.AddReg(x, set.members(), expected)) << "offer " << i;
      }
      longest = std::max(longest, plain.entries().size());
      if (i % 97 == 0 || i == run.offers - 1) {
        ASSERT_EQ(Entries(list.head), plain.entries());
      }
    }
    EXPECT_EQ(console, expected);
    // (A window of a factor barely above 1 keeps few entries at once.)
    EXPECT_GT(longest, run.bounded        ? static_cast<size_t>(run.maxModels - 1)
                       : run.window < 2.0 ? 10u
                                          : 1000u);
  }
}

// The visited mass beyond the window: each set refused or dropped once,
// sets too far below the best not at all; a merged list takes in what
// another list saw. Shares worked out by hand from the scores.
TEST(RetainedList, VisitedShareCountsEachSetBeyondTheWindowOnce) {
  List list;
  EXPECT_EQ(list.head.VisitedShare().beyond, 0u);
  list.head.AddReg(0.0, Set({1}));
  list.head.AddReg(-1.0, Set({2}));
  EXPECT_EQ(list.head.AddReg(-3.0, Set({3})), 0);   // beyond: e^-3
  EXPECT_EQ(list.head.AddReg(-3.0, Set({3})), 0);   // the same set again
  EXPECT_EQ(list.head.AddReg(-30.0, Set({4})), 0);  // below 1e-8 of the best: not kept
  WindowShare share = list.head.VisitedShare();
  EXPECT_EQ(share.beyond, 1u);
  EXPECT_NEAR(share.share, (1.0 + std::exp(-1.0)) / (1.0 + std::exp(-1.0) + std::exp(-3.0)), 1e-15);

  // A new best drops {1} (now e^-3 of it) and {2} (e^-4).
  list.head.AddReg(3.0, Set({5}));
  list.head.Delete();
  ASSERT_EQ(list.head.nmodels, 1);
  share = list.head.VisitedShare();
  EXPECT_EQ(share.beyond, 3u);
  EXPECT_FALSE(share.bound);
  EXPECT_NEAR(share.share, 1.0 / (1.0 + std::exp(-3.0) + std::exp(-4.0) + std::exp(-6.0)), 1e-15);

  // A wider window keeps {2} and {1}; of another list's beyond sets only
  // those it does not keep count.
  List wide(ListBound{false, 0, stdout, 100.0});
  for (double x : {3.0, 0.0, -1.0}) wide.head.AddReg(x, Set({x == 3.0 ? 5 : x == 0.0 ? 1 : 2}));
  EXPECT_EQ(wide.head.nmodels, 3);
  wide.head.AbsorbBeyond(list.head);
  share = wide.head.VisitedShare();
  EXPECT_EQ(share.beyond, 1u);
  EXPECT_NEAR(share.share,
              (1.0 + std::exp(-3.0) + std::exp(-4.0)) /
                  (1.0 + std::exp(-3.0) + std::exp(-4.0) + std::exp(-6.0)),
              1e-15);
}

// The table of sets beyond the window keeps at most kMost; past that its
// mass is a bound, until a risen best lets it drop the sets too far below.
TEST(RetainedList, SetsBeyondTheWindowStayWithinTheirBound) {
  BeyondWindow beyond;
  const std::vector<uint64_t> none;
  size_t sets = 0;
  for (uint64_t h = 1; h <= BeyondWindow::kMost + 10; h++) beyond.Note(h, -5.0, 0.0);
  EXPECT_TRUE(beyond.full());
  EXPECT_NEAR(beyond.Mass(0.0, none, &sets), BeyondWindow::kMost * std::exp(-5.0), 1e-8);
  EXPECT_EQ(sets, BeyondWindow::kMost);
  // Every kept set now lies too far below: one note clears them and stays.
  const double best = BeyondWindow::kSpan + 10.0;
  beyond.Note(1u << 30, best - 3.0, best);
  EXPECT_DOUBLE_EQ(beyond.Mass(best, none, &sets), std::exp(-3.0));
  EXPECT_EQ(sets, 1u);
}

TEST(ModelListFile, WritesTheFixedLineFormat) {
  List list;
  list.head.AddReg(-152.3, Set({2, 7}));
  list.head.AddReg(-153.0, Set({}));
  list.head.AddReg(-152.5, Set({0, 1, 3, 4, 5}));  // wider than w: no fillers
  list.head.NormalizeWeights();
  list.head.next->weight = 0.25;
  list.head.next->next->weight = 1.0;
  list.head.next->next->next->weight = 0.0;
  FILE* f = tmpfile();
  list.head.SaveAll(4, f);
  EXPECT_EQ(StreamText(f),
            "-152.30000\t0.25000\t3\t8\t-1\t-1\n"
            "-152.50000\t1.00000\t1\t2\t4\t5\t6\n"
            "-153.00000\t0.00000\t-1\t-1\t-1\t-1\n");
  fclose(f);

  List other;
  other.head.AddReg(-1000000.0, Set({4}));
  other.head.NormalizeWeights();
  f = tmpfile();
  other.head.SaveAll(0, f);
  EXPECT_EQ(StreamText(f), "-1000000.00000\t1.00000\t5\n");
  fclose(f);

  List empty;
  f = tmpfile();
  empty.head.SaveAll(3, f);
  EXPECT_EQ(StreamText(f), "");
  fclose(f);
}

TEST(ModelListFile, RoundTripKeepsOrderAndFiveDecimals) {
  List list;
  list.head.AddReg(-10.123456, Set({0, 4}));
  list.head.AddReg(-10.5, Set({}));
  list.head.AddReg(-11.0, Set({2}));
  list.head.AddReg(-10.5, Set({3}));  // equal score: inserted last, stands first
  list.head.NormalizeWeights();
  FILE* f = tmpfile();
  list.head.SaveAll(3, f);
  rewind(f);

  List back;
  back.head.AddReg(-99.0, Set({7}));  // loaded entries go ahead of what was there
  EXPECT_EQ(back.head.LoadAll(3, f), EOF);
  fclose(f);
  EXPECT_EQ(Entries(back.head),
            (std::vector<Entry>{
                {-10.12346, {0, 4}}, {-10.5, {3}}, {-10.5, {}}, {-11.0, {2}}, {-99.0, {7}}}));
  double sum = 0.0;
  const CRegression* a = list.head.next;
  for (const CRegression* b = back.head.next; a != nullptr; a = a->next, b = b->next) {
    EXPECT_NEAR(b->weight, a->weight, 0.5e-5);
    sum += b->weight;
  }
  EXPECT_NEAR(sum, 1.0, 4e-5);  // not renormalised

  List empty;
  f = FileWith("");
  EXPECT_EQ(empty.head.LoadAll(3, f), EOF);
  fclose(f);
  EXPECT_TRUE(Entries(empty.head).empty());
}

TEST(ModelListFile, ReaderSkipsLineEndsAndNonPositiveIndices) {
  // A record is two reals and w integers wherever the lines break; 0 and -1
  // are skipped; text where a record should start ends the reading quietly.
  List list;
  FILE* f = FileWith("-1.5 0.75\n3 0\n-1\n-2.0\t0.25\t1\t2\t5\nend");
  EXPECT_EQ(list.head.LoadAll(3, f), 0);
  fclose(f);
  EXPECT_EQ(Entries(list.head), (std::vector<Entry>{{-1.5, {2}}, {-2.0, {0, 1, 4}}}));
  EXPECT_EQ(list.head.next->weight, 0.75);
}

TEST(ModelListFile, MalformedRecordIsAnInputError) {
  const char* bad[] = {
      "-1.0\t1.00000\t2\t-1\n-2.0\t0.5\t3",  // ends inside the index fields
      "-1.0\t1.00000\t2\tx\n",               // text where an index belongs
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    FILE* f = FileWith(text);
    const Error e = trellin_test::ErrorOf([&] {
      CRegression head;
      head.LoadAll(2, f);
    });
    EXPECT_EQ(e.kind(), ErrorKind::kInput);
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(e.channel(), ErrorChannel::kStdout);
    EXPECT_EQ(std::string(e.what()), "This file does not seem to be a correct regression file.");
    fclose(f);
  }
}
