#pragma once

#include <vector>

#include "widgets/tutorial_overlay.h"

namespace tw::app {

// The cards of the quick tour (eight, no tab switching).
std::vector<ui::TutorialStep> quick_tutorial_steps();
// The cards of the in-depth walkthrough (twenty-two; some show a tab first).
std::vector<ui::TutorialStep> advanced_tutorial_steps();

}  // namespace tw::app
