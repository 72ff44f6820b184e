#include <gtest/gtest.h>

#include "rng/rng.h"

TEST(Mt19937, PublishedAndSeedVectors) {
  struct Case {
    std::vector<uint32_t> key;
    uint32_t first[5];
  } cases[] = {
      {{0x123, 0x234, 0x345, 0x456}, {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u}},
      {{7777777}, {3052271351u, 2688086682u, 3287970539u, 4189591034u, 176218043u}},
      {{777777}, {3914836559u, 422862356u, 3983185124u, 3070841092u, 2454577779u}},
  };
  for (const Case& c : cases) {
    Mt19937 g;
    g.SeedArray(c.key.data(), static_cast<int>(c.key.size()));
    for (int i = 0; i < 5; i++) EXPECT_EQ(g.Next(), c.first[i]) << "key[0]=" << c.key[0] << " i=" << i;
  }
}
