// The hybrid searches: replicate chains of full sweeps and local steps (the
// interaction variant: full sweeps under the hierarchy rule), run in cycles
// until the inclusion probabilities settle.
#ifndef TRELLIN_CORE_SEARCH_HYBRID_H
#define TRELLIN_CORE_SEARCH_HYBRID_H

#include "core/Data.h"
#include "core/search/draws.h"
#include "core/search/hybridrun.h"
#include "core/search/settings.h"

namespace trellin {

// The search for the 0-based response of data: the interaction variant when
// settings.options.terms has interactions. Every draw comes from draws.
SearchResult HybridSearch(const SearchSettings& settings, DrawSource& draws, CData& data,
                          int response);

// The two variants (core/search/hybrid.cpp, core/search/hybrid_ix.cpp).
SearchResult HybridSearchMain(const SearchSettings& settings, DrawSource& draws, CData& data,
                              int response);
SearchResult HybridSearchInteractions(const SearchSettings& settings, DrawSource& draws,
                                      CData& data, int response);

}  // namespace trellin

#endif
