#pragma once
// Geometry of the question window for a question of a given pixel width: the window grows
// with long questions and centres short ones; its buttons keep their distance from the right
// edge.

namespace workspace {

struct QuestionLayout {
    int windowWidth;
    int labelLeft;
    int neinLeft;
    int jaLeft;
};

inline constexpr int kQuestionMinWidth = 225;
inline constexpr int kQuestionWideLabel = 175;
inline constexpr int kQuestionLabelDesignLeft = 23;

// `labelLeft` is the label's current position: a wide question keeps it, so it carries over
// from an earlier short question.
QuestionLayout questionLayout(int labelWidth, int labelLeft);

} // namespace workspace
