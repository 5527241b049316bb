/*
 * Takes a GridScrollBar and a plain QScrollBar through one shared list of changes and compares
 * pictures of the two after each. It also reads the bar's count of drawings around every grab, so
 * that a needless drawing fails as surely as a wrong picture. The steps build on one another, so
 * their order matters.
 */
#include "register/views/GridScrollBar.h"

#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The bar shows what a plain scroll bar in the same state shows, and the
// style draws it again only when that changes.
TEST(GridScrollBarTest, ShowsWhatAPlainBarShowsAndDrawsAgainOnlyWhenItsLookChanges)
{
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        SCOPED_TRACE(orientation == Qt::Vertical ? "vertical" : "horizontal");
        GridScrollBar bar(orientation);
        QScrollBar plain(orientation);
        const QSize size = orientation == Qt::Vertical ? QSize(14, 600) : QSize(600, 14);
        for (QScrollBar* b : {static_cast<QScrollBar*>(&bar), &plain}) {
            b->resize(size);
            b->setRange(0, 500000);
            b->setPageStep(30);
        }
        struct Step {
            const char* what;
            std::function<void(QScrollBar&)> change;
            bool drawnAgain;
        };
        // The expectations follow from the size of the slider's move: with 500000 rows on 600
        // pixels, one row more or less shifts it by far less than a pixel, so the kept picture
        // still fits. Lowering the maximum to 40 also pulls the value down from 499999, as
        // QScrollBar holds its value within the range.
        const Step steps[] = {
            {"first look", [](QScrollBar&) {}, true},
            {"unchanged", [](QScrollBar&) {}, false},
            {"one row more", [](QScrollBar& b) { b.setMaximum(500001); }, false},
            {"one row less", [](QScrollBar& b) { b.setMaximum(499999); }, false},
            {"scrolled down", [](QScrollBar& b) { b.setValue(250000); }, true},
            {"at the end", [](QScrollBar& b) { b.setValue(b.maximum()); }, true},
            {"few rows", [](QScrollBar& b) { b.setMaximum(40); }, true},
            {"nothing to scroll", [](QScrollBar& b) { b.setMaximum(0); }, true},
            {"disabled", [](QScrollBar& b) { b.setEnabled(false); }, true},
            {"resized", [&size](QScrollBar& b) { b.resize(size * 2 / 3); }, true},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change(bar);
            step.change(plain);
            // Read after the change and right before the grab, so the difference below counts the
            // drawings of this one grab.
            const int drawn = bar.drawnCount();
            const QImage shown = bar.grab().toImage();
            EXPECT_EQ(bar.drawnCount(), drawn + (step.drawnAgain ? 1 : 0));
            EXPECT_EQ(shown, plain.grab().toImage());
        }
    }
}

}  // namespace
