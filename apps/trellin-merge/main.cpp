// trellin-merge: the network file of a run list split over shards or
// machines, from the parts' variable files (cli/merge.h).
#include "cli/merge.h"

int main(int argc, char** argv) { return trellin::MergeMain(argc, argv); }
