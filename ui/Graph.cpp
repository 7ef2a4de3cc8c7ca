// Placeholder until the graph lands.
#include "Graph.h"
namespace clackwise {
void DrawGraph(TCanvas&, const TRateMeter&, const TGraphSeries&, int32_t) {}
}  // namespace clackwise
