#include "shell/Language.h"
#include "shell/views/StandardButtonTexts.h"
#include "shell/views/WidgetFrontend.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <clocale>
#include <tuple>

namespace {

// Returns null when no message box is visible; the timers then do nothing.
QMessageBox* openBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST(WidgetFrontendTest, AQuestionThatNobodyAnswersClosesItselfWithNo)
{
    WidgetFrontend frontend;
    QString footer;
    QTimer::singleShot(200, [&footer] {
        if (QMessageBox* box = openBox())
            footer = box->informativeText();
    });
    const MessageAnswer answer = frontend.showMessage(QStringLiteral("TALU läuft bereits."),
                                                      MessageStyle::Question | MessageStyle::YesNo,
                                                      QStringLiteral("TALU"), 1, Language::English);
    EXPECT_EQ(answer, MessageAnswer::No);
    EXPECT_EQ(footer, QStringLiteral("This window will be closed automatically in 1 seconds."));
}

TEST(WidgetFrontendTest, TheButtonPressedIsTheAnswer)
{
    WidgetFrontend frontend;
    QTimer::singleShot(100, [] {
        if (QMessageBox* box = openBox())
            box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(frontend.showMessage(QStringLiteral("?"), MessageStyle::Question | MessageStyle::YesNo, QStringLiteral("TALU"), 0,
                                   Language::German),
              MessageAnswer::Yes);
    QTimer::singleShot(100, [] {
        if (QMessageBox* box = openBox())
            box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(frontend.showMessage(QStringLiteral("!"), MessageStyle::Warning, QStringLiteral("TALU"), 0, Language::German),
              MessageAnswer::Ok);
}

// The standard buttons speak the chosen language, as the rest of the box.
TEST(WidgetFrontendTest, StandardButtonsSpeakTheChosenLanguage)
{
    StandardButtonTexts texts;
    QCoreApplication::installTranslator(&texts);
    WidgetFrontend frontend;
    for (const auto& [language, yes, no] : {std::tuple{Language::German, "&Ja", "&Nein"}, std::tuple{Language::English, "&Yes", "&No"}}) {
        setCurrentLanguage(language);
        QString yesText;
        QString noText;
        QTimer::singleShot(100, [&] {
            if (QMessageBox* box = openBox()) {
                yesText = box->button(QMessageBox::Yes)->text();
                noText = box->button(QMessageBox::No)->text();
                box->button(QMessageBox::No)->click();
            }
        });
        frontend.showMessage(QStringLiteral("?"), MessageStyle::Question | MessageStyle::YesNo, QStringLiteral("TALU"), 0,
                             language);
        EXPECT_EQ(yesText, QLatin1String(yes));
        EXPECT_EQ(noText, QLatin1String(no));
    }
    setCurrentLanguage(Language::German);
    QCoreApplication::removeTranslator(&texts);
}

// A notice returns at once and leaves its box open without blocking the
// other windows; closing it deletes it.
TEST(WidgetFrontendTest, ANoticeDoesNotWait)
{
    WidgetFrontend frontend;
    frontend.showNotice(QStringLiteral("Die Datei /x kann nicht geschrieben werden"), MessageStyle::Warning,
                        QStringLiteral("Datei kann nicht geschrieben werden"));
    EXPECT_EQ(frontend.openNotices(), 1);
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    box->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    EXPECT_EQ(frontend.openNotices(), 0);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    TestEnvironment& environment = TestEnvironment::instance();
    // Has to be set before QApplication is constructed, which is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    environment.reset();
    return RUN_ALL_TESTS();
}
