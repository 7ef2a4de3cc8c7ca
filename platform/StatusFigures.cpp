#include "platform/StatusFigures.h"

namespace clackwise {

TStatusGate::TAction TStatusGate::Offer(const TStatusFigures& Figures, uint32_t Now,
                                        uint32_t& WaitMs) {
    WaitMs = 0;
    if (Figures == Published_) return TAction::Nothing;
    // Tick counts wrap: the difference is right across the wrap.
    const uint32_t Since = Now - PublishedAt_;
    if (EverPublished_ && Since < Interval) {
        WaitMs = Interval - Since;
        return TAction::Wait;
    }
    Published_ = Figures;
    PublishedAt_ = Now;
    EverPublished_ = true;
    return TAction::Publish;
}

}  // namespace clackwise
