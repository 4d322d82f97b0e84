#include "workspace/frame/question_layout.h"

namespace workspace {

QuestionLayout questionLayout(int labelWidth, int labelLeft)
{
    QuestionLayout l{};
    if (labelWidth > kQuestionWideLabel) {
        l.windowWidth = labelWidth + 50;
        l.labelLeft = labelLeft;
    } else {
        l.windowWidth = kQuestionMinWidth;
        l.labelLeft = (kQuestionMinWidth - labelWidth) / 2; // both non-negative: division cuts
    }
    l.neinLeft = l.windowWidth - 200;
    l.jaLeft = l.windowWidth - 100;
    return l;
}

} // namespace workspace
