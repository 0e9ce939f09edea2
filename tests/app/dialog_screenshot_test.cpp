// Pictures of the Qt dialogs as a Japanese user sees them, on a real X server with the real
// fonts, and the checks of what those pictures show: every text fits its control, and the box
// of a batch with sixty failures stays on the screen with its OK button in reach. Run by
// tests/app/xvfb_run.sh; the pictures go to QUORLIN_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "app/main_dialog.h"
#include "app/output_dialog.h"
#include "app/qt_translations.h"
#include "common/message_catalogue.h"
#include "batch/raster_output.h"
#include "convert/converter.h"
#include "batch/jobs.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/file_gate.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"

namespace quorlin {
namespace {

constexpr int kWaitMs = 20000;

std::string RectText(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Saves what the X server shows of `window` as NAME.png in the pictures' folder and says where.
void SavePicture(QWidget* window, const char* name) {
    const char* folder = std::getenv("QUORLIN_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kWaitMs)) << name;
    // the last paint reaches the server before it is read back
    QTest::qWait(200);
    // the frame too, where a window manager draws one: the caption is part of what a user reads
    const QRect frame = window->frameGeometry();
    QPixmap picture = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (picture.isNull()) picture = window->grab();
    QDir().mkpath(QString::fromLocal8Bit(folder));
    const QString path = QDir(QString::fromLocal8Bit(folder)).absoluteFilePath(QString::fromLatin1(name) + ".png");
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    std::printf("screenshot: %s\n", path.toLocal8Bit().constData());
}

// Each shown label and button of `window` whose text needs more room than its control has,
// measured in the control's own font as the control lays it out; one line per control.
std::vector<std::string> ClippedTexts(const QWidget* window) {
    std::vector<std::string> clipped;
    constexpr int kUnbounded = 1 << 20;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
        const QRect room =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        const QFontMetrics metrics = label->fontMetrics();
        const QRect needed =
            label->wordWrap()
                ? metrics.boundingRect(QRect(0, 0, room.width(), kUnbounded), Qt::TextWordWrap, label->text())
                : metrics.boundingRect(QRect(0, 0, kUnbounded, kUnbounded), 0, label->text());
        if (needed.width() > room.width() || needed.height() > room.height()) {
            clipped.push_back("label \"" + label->text().toStdString() + "\" needs " + std::to_string(needed.width()) +
                              "x" + std::to_string(needed.height()) + ", has " + RectText(room));
        }
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty()) continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        QSize needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        if (!button->icon().isNull()) needed.rwidth() += button->iconSize().width() + 4;
        if (needed.width() > room.width() || needed.height() > room.height()) {
            clipped.push_back("button \"" + button->text().toStdString() + "\" needs " +
                              std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + ", has " +
                              RectText(room));
        }
    }
    return clipped;
}

// The window lies in its screen's work area and its button is shown, enabled and inside both.
void ExpectOnTheScreenWithItsButton(const QWidget* window, const QAbstractButton* button, const std::string& name) {
    SCOPED_TRACE(name);
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << RectText(frame) << " in " << RectText(area);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());
    const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(frame.contains(place) && area.contains(place)) << RectText(place);
}

class DialogScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        dialog.SetSettingsPath(QUORLIN_SOURCE_DIR "/quorlin.ini");
        dialog.SetFileChooser([](QWidget*, const QString&) { return QStringList(); });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kWaitMs));
    }

    // Runs `look` on the modal window that `open` brings up, once it is on the screen.
    template <typename Window>
    void WhileShown(const std::function<void()>& open, const std::function<void(Window*)>& look) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (window == nullptr || seen || !window->isVisible()) return;
            seen = true;
            poll.stop();
            look(window);
        });
        poll.start(50);
        open();
        EXPECT_TRUE(seen);
    }

    // each test's own output choices, set before the dialog reads them: what one test saves (a
    // GeoTIFF folder) must not turn the next one's batch into rasters
    testing::TempDir config;
    bool configSet = setenv("XDG_CONFIG_HOME", config.path().c_str(), 1) == 0;
    Cquorlin2Dlg dialog;
};

TEST_F(DialogScreenshots, MainDialogShowsEveryTextWhole) {
    SavePicture(&dialog, "qt-main-dialog");
    for (const std::string& line : ClippedTexts(&dialog)) ADD_FAILURE() << line;
    const QRect area = dialog.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(dialog.frameGeometry())) << RectText(dialog.frameGeometry());
}

// The output dialog as a user fills it in: a folder deep in a download folder, sea cells at 0;
// then the main dialog saying where the files go.
TEST_F(DialogScreenshots, OutputDialogAndTheLabelThatNamesTheFolderShowEveryTextWhole) {
    testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.File("基盤地図情報 ダウンロード 2016年10月/GeoTIFF 出力"));
    dialog.SetFolderChooser([&](QWidget*, const QString&) { return folder; });
    WhileShown<COutputDlg>([&] { dialog.OnOutputButton(); },
                           [&](COutputDlg* output) {
                               SavePicture(output, "qt-output-dialog");
                               for (const std::string& line : ClippedTexts(output)) ADD_FAILURE() << line;
                               output->findChild<QRadioButton*>(QStringLiteral("folderButton"))->click();
                               output->findChild<QPushButton*>(QStringLiteral("folderBrowseButton"))->click();
                               output->findChild<QRadioButton*>(QStringLiteral("fillButton"))->click();
                               output->findChild<QLineEdit*>(QStringLiteral("fillEdit"))->setText(QStringLiteral("0"));
                               SavePicture(output, "qt-output-dialog-filled");
                               for (const std::string& line : ClippedTexts(output)) ADD_FAILURE() << line;
                               ExpectOnTheScreenWithItsButton(
                                   output, output->findChild<QPushButton*>(QStringLiteral("outputOk")),
                                   "output dialog");
                               output->findChild<QPushButton*>(QStringLiteral("outputOk"))->click();
                           });
    auto* formats = dialog.findChild<QComboBox*>(QStringLiteral("formatList"));
    formats->setCurrentIndex(1);
    emit formats->activated(1);
    QTest::qWait(100);
    SavePicture(&dialog, "qt-main-dialog-folder");
    for (const std::string& line : ClippedTexts(&dialog)) ADD_FAILURE() << line;
    const std::string label = dialog.findChild<QLabel*>(QStringLiteral("messageLabel"))->text().toStdString();
    EXPECT_NE(label.find("出力先: "), std::string::npos) << label;
    EXPECT_NE(label.find("GeoTIFF 出力"), std::string::npos) << label;
}

// A batch as a user starts it from the output row: the place chosen in the output dialog, the
// format in the row's list, then "処理" and the files. The real batch writes where they said.
TEST_F(DialogScreenshots, ABatchFromTheOutputRowWritesWhereItSays) {
    struct Case {
        const char* name;
        int format;          // the row's list: 0 CSV, 1 GeoTIFF, 2 COG
        const char* place;   // the output dialog's radio button
        const char* edit;    // and its field
        const char* target;  // what the field names, below the test's folder
    };
    const Case cases[] = {
        {"GeoTIFFs into a chosen folder", 1, "folderButton", "folderEdit", "出力 GeoTIFF"},
        {"one merged CSV", 0, "mergeButton", "mergeEdit", "まとめ/all.csv"},
    };
    const bool rasters =
        QFile::exists(QCoreApplication::applicationDirPath() + "/" + kRasterModuleFolder + kRasterModuleName);
    std::vector<std::string> messages;
    dialog.SetMessagePresenter(
        [&](QWidget*, const QString& text, const QString&) { messages.push_back(text.toStdString()); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.format != 0 && !rasters) {
            std::printf("no raster module beside the test: \"%s\" not run\n", c.name);
            continue;
        }
        testing::TempDir dir;
        QDir().mkpath(QString::fromStdString(dir.File("in")));
        QDir().mkpath(QString::fromStdString(dir.File("まとめ")));
        const std::string tile = testing::ReadFile(QUORLIN_SOURCE_DIR "/sample/sample-dem5a.xml");
        testing::WriteFile(dir.File("in/t.xml"), tile);
        testing::WriteFile(dir.File("in/u.xml"), tile);
        const std::string target = dir.File(c.target);
        WhileShown<COutputDlg>(
            [&] { dialog.OnOutputButton(); },
            [&](COutputDlg* output) {
                output->findChild<QRadioButton*>(QString::fromLatin1(c.place))->click();
                output->findChild<QLineEdit*>(QString::fromLatin1(c.edit))->setText(QString::fromStdString(target));
                output->findChild<QPushButton*>(QStringLiteral("outputOk"))->click();
            });
        auto* formats = dialog.findChild<QComboBox*>(QStringLiteral("formatList"));
        formats->setCurrentIndex(c.format);
        emit formats->activated(c.format);
        dialog.SetFileChooser([&](QWidget*, const QString&) {
            return QStringList{QString::fromStdString(dir.File("in/t.xml")),
                               QString::fromStdString(dir.File("in/u.xml"))};
        });
        QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
        dialog.findChild<QPushButton*>(QStringLiteral("processButton"))->click();
        ASSERT_TRUE(finished.count() == 1 || finished.wait(kWaitMs));
        EXPECT_EQ(finished.at(0).at(1).toInt(), 0) << "failures";
        for (const std::string& message : messages) ADD_FAILURE() << message;
        messages.clear();
        // nothing beside the inputs
        EXPECT_EQ(QDir(QString::fromStdString(dir.File("in"))).entryList(QDir::Files).size(), 2);
        if (c.format == 1) {
            for (const char* name : {"t.tif", "u.tif"}) {
                EXPECT_TRUE(QFile::exists(QString::fromStdString(target + "/" + name))) << name;
            }
        } else {
            // the cells of both files in input order, as each file's own CSV holds them
            testing::TempDir one;
            ASSERT_TRUE(ConvertDemFile(dir.File("in/t.xml"), one.File("t.csv"), "", 0, 0).ok());
            const std::string csv = testing::ReadFile(one.File("t.csv"));
            EXPECT_TRUE(testing::ReadFile(target) == csv + csv) << "the merged CSV is not both files' lines in order";
        }
        // back to the inputs' own folders, CSV, for the next case
        WhileShown<COutputDlg>([&] { dialog.OnOutputButton(); },
                               [&](COutputDlg* output) {
                                   output->findChild<QRadioButton*>(QStringLiteral("besideInputsButton"))->click();
                                   output->findChild<QPushButton*>(QStringLiteral("outputOk"))->click();
                               });
        formats->setCurrentIndex(0);
        emit formats->activated(0);
    }
}

TEST_F(DialogScreenshots, AboutBoxShowsEveryTextWhole) {
    WhileShown<CAboutDlg>([&] { dialog.OnSysCommand(kAboutCommand); },
                          [](CAboutDlg* about) {
                              SavePicture(about, "qt-about-box");
                              for (const std::string& line : ClippedTexts(about)) ADD_FAILURE() << line;
                              ExpectOnTheScreenWithItsButton(
                                  about, about->findChild<QPushButton*>(QStringLiteral("aboutOk")), "About box");
                              about->accept();
                          });
}

// Sixty failures once made a box taller than the screen, its OK button off it, and fifteen long
// paths still did: the box lists what fits and how many more, and its details hold all sixty,
// also when they are shown.
TEST_F(DialogScreenshots, SummaryOfSixtyFailuresFitsTheScreenWithItsOkButton) {
    // missing files, so that the real converter gives its real reason in the user's language
    testing::TempDir dir;
    std::vector<std::string> paths;
    // as deep as a user's download folder, so that every line wraps in the box
    for (int i = 0; i < 60; ++i) {
        paths.push_back(dir.File("基盤地図情報 ダウンロード 2016年10月/FG-GML-5339-45-DEM5A/FG-GML-5339-45-" +
                                 std::to_string(10 + i) + "-DEM5A-20161001.xml"));
    }
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    // the summary comes up when the batch ends, inside the wait
    WhileShown<QMessageBox>(
        [&] {
            dialog.RunBatch(paths);
            EXPECT_TRUE(finished.wait(kWaitMs));
        },
        [&](QMessageBox* box) {
            SavePicture(box, "qt-failure-summary");
            for (const std::string& line : ClippedTexts(box)) ADD_FAILURE() << line;
            EXPECT_TRUE(box->text().contains(QStringLiteral("ほか "))) << box->text().toStdString();
            const QString folder =
                QString::fromStdString(dir.File("基盤地図情報 ダウンロード 2016年10月/FG-GML-5339-45-DEM5A"));
            EXPECT_EQ(box->text().count(folder), 1) << "the folder once, in the first line";
            EXPECT_TRUE(box->detailedText().contains(QStringLiteral("\nFG-GML-5339-45-69-DEM5A-20161001.xml: ")));
            ExpectOnTheScreenWithItsButton(box, box->button(QMessageBox::Ok), "summary");

            // the whole list opened under the summary
            QAbstractButton* more = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                if (box->buttonRole(b) == QMessageBox::ActionRole) more = b;
            }
            ASSERT_NE(more, nullptr) << "a button that shows the whole list";
            more->click();
            QTest::qWait(200);
            QTextEdit* list = box->findChild<QTextEdit*>();
            ASSERT_NE(list, nullptr);
            EXPECT_TRUE(list->isVisible() && list->isReadOnly());
            EXPECT_GT(list->height() / list->fontMetrics().lineSpacing(), 4) << "the whole list has room";
            SavePicture(box, "qt-failure-summary-details");
            for (const std::string& line : ClippedTexts(box)) ADD_FAILURE() << line;
            ExpectOnTheScreenWithItsButton(box, box->button(QMessageBox::Ok), "summary with its details");
            box->button(QMessageBox::Ok)->click();
        });
    EXPECT_EQ(finished.count(), 1);
}

// 処理, an open dialog cancelled: the focus is back on 処理, which the picture shows, and the
// next Return is 処理 again.
TEST_F(DialogScreenshots, AfterACancelledOpenDialogTheFocusIsOnTheProcessButton) {
    auto* process = dialog.findChild<QPushButton*>(QStringLiteral("processButton"));
    dialog.activateWindow();
    process->setFocus();
    int opened = 0;
    dialog.SetFileChooser([&](QWidget* parent, const QString&) {
        ++opened;
        QDialog chooser(parent);
        chooser.setWindowTitle(QStringLiteral("open"));
        QTimer::singleShot(300, &chooser, &QDialog::reject);
        chooser.exec();
        return QStringList();
    });
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    process->click();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(kWaitMs));
    QTest::qWait(300);
    EXPECT_EQ(dialog.focusWidget(), process)
        << (dialog.focusWidget() ? dialog.focusWidget()->objectName().toStdString() : "no focus");
    SavePicture(&dialog, "qt-main-dialog-after-cancel");
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Return);
    ASSERT_TRUE(finished.count() == 2 || finished.wait(kWaitMs));
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(dialog.isVisible());
}

// Real GSI names in flight, then a close: the labels keep to their line over the bar, and
// before the dialog closes a message says how many files the stop left unconverted.
TEST_F(DialogScreenshots, TheLabelsOfAFileInFlightAndOfAStopAndWhatTheStopLeft) {
    testing::TempDir dir;
    const std::size_t jobs = DefaultJobCount();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < jobs + 2; ++i) {
        paths.push_back(dir.File("FG-GML-5339-45-" + std::to_string(10 + i) + "-DEM5A-20161001.xml"));
        testing::WriteFile(paths.back(), testing::TwoCellTile("1"));
    }
    testing::FileGate gate(false);
    dialog.SetFileObserver(gate.Observer());
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("messageLabel"));
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    const auto overTheBar = [&] {
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 1 << 20),
                                                               Qt::TextWordWrap, label->text());
        return label->y() + needed.height() <= bar->y();
    };
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    dialog.OnFilesGiven(paths);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Count() == jobs && label->text().contains("DEM5A"); }, kWaitMs));
    EXPECT_TRUE(overTheBar()) << label->text().toStdString();
    SavePicture(&dialog, "qt-main-dialog-in-flight");
    dialog.close();
    EXPECT_TRUE(overTheBar()) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QString::fromStdString(Format(Tr("stopping after {0}"), "")).trimmed()))
        << label->text().toStdString();
    SavePicture(&dialog, "qt-main-dialog-stopping");
    WhileShown<QMessageBox>(
        [&] {
            gate.Open();
            EXPECT_TRUE(finished.wait(kWaitMs));
        },
        [&](QMessageBox* box) {
            SavePicture(box, "qt-stopped");
            EXPECT_EQ(box->text().toStdString(), Format(Tr("interrupted: {0} files left unconverted"), "2"));
            box->button(QMessageBox::Ok)->click();
        });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kWaitMs));
}

// A folder given as a drop is: the DEM files below it converted, and the label says so with
// no box to click.
TEST_F(DialogScreenshots, AFolderGivenConvertsItsFilesAndTheLabelSaysWhatWasDone) {
    testing::TempDir dir;
    QDir().mkpath(QString::fromStdString(dir.File("基盤地図情報 ダウンロード/5339")));
    const std::string tile = testing::ReadFile(QUORLIN_SOURCE_DIR "/sample/sample-dem5a.xml");
    testing::WriteFile(dir.File("基盤地図情報 ダウンロード/5339/t.xml"), tile);
    testing::WriteFile(dir.File("基盤地図情報 ダウンロード/5339/u.xml"), tile);
    std::vector<std::string> messages;
    dialog.SetMessagePresenter(
        [&](QWidget*, const QString& text, const QString&) { messages.push_back(text.toStdString()); });
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    dialog.OnFilesGiven({dir.File("基盤地図情報 ダウンロード")});
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
    for (const std::string& message : messages) ADD_FAILURE() << message;
    EXPECT_TRUE(testing::FileExists(dir.File("基盤地図情報 ダウンロード/5339/t.csv")));
    const std::string text = dialog.findChild<QLabel*>(QStringLiteral("messageLabel"))->text().toStdString();
    EXPECT_EQ(text.rfind(Format(Tr("{0} files converted, {1} cells. Output: {2}"), "2", "", "").substr(0, 6), 0), 0u)
        << text;
    EXPECT_NE(text.find("5339"), std::string::npos) << text;
    SavePicture(&dialog, "qt-main-dialog-done");
    for (const std::string& line : ClippedTexts(&dialog)) ADD_FAILURE() << line;
}

// The zone list dropped down: the region beside each zone and what BL is, the items the keys.
TEST_F(DialogScreenshots, TheZoneListShowsTheRegionBesideEachZone) {
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("coordinateList"));
    ASSERT_EQ(list->count(), 20);
    list->setCurrentIndex(9);
    list->showPopup();
    QTest::qWait(300);
    QWidget* popup = list->view()->window();
    ASSERT_TRUE(popup->isVisible());
    SavePicture(popup, "qt-zone-list");
    // every region whole in the open list
    auto* delegate = qobject_cast<QStyledItemDelegate*>(list->view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QFontMetrics metrics(list->view()->font());
    for (int i = 0; i < list->count(); ++i) {
        const QString shown = delegate->displayText(list->itemText(i), QLocale());
        EXPECT_LE(metrics.horizontalAdvance(shown), list->view()->viewport()->width()) << shown.toStdString();
    }
    list->hidePopup();
    EXPECT_EQ(list->currentText().toStdString(), "9");
}

}  // namespace
}  // namespace quorlin

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // the dialogs keep their output choices here, not in the home of whoever runs the pictures
    const quorlin::testing::TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // as the program starts: the user's language for its own texts and for Qt's
    quorlin::ChooseUserLanguage();
    QApplication app(argc, argv);
    QTranslator qtTexts;
    if (LoadQtTranslations(qtTexts, QLocale::system())) app.installTranslator(&qtTexts);
    return RUN_ALL_TESTS();
}
