#include "app/main_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "app/dialog_units.h"
#include "app/output_dialog.h"
#include "app/output_settings.h"
#include "batch/jobs.h"
#include "common/number_text.h"
#include "convert/converter.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/file_gate.h"
#include "tests/support/files.h"
#include "tests/support/large_tile.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"
#include "tests/support/zip_builder.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr int kBatchTimeoutMs = 20000;

// What the conversion says of a file that holds no DEM text.
constexpr const char* kNotADemReason = "not a DEM file of the GSI: no line holds a \"<gml:\" or \"<jps:\" element";

// True when `text` is the label of a file the gate was told of (the label once a stop is
// asked for, with `stopping`).
bool NamesAToldFile(const testing::FileGate& gate, const std::string& text, bool stopping = false) {
    for (const std::string& label : gate.Labels()) {
        if (text == (stopping ? StoppingLabel(label) : label)) return true;
    }
    return false;
}

// Points XDG_CONFIG_HOME at `folder` while it lives, so that no test reads or writes the output
// choices of the user who runs it.
class ConfigHome {
public:
    explicit ConfigHome(std::string folder) : folder_(std::move(folder)) {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    ~ConfigHome() {
        if (old_) {
            setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;
    // the file the dialog keeps its output choices in
    std::string ConfFile() const { return folder_ + "/quorlin2/quorlin2.conf"; }

private:
    std::string folder_;
    std::optional<std::string> old_;
};

class MainDialogTest : public ::testing::Test {
protected:
    // a failed test must not leave a worker waiting while the dialog joins it
    void TearDown() override { gate.Open(); }

    void Show(const std::string& ini) {
        WriteFile(dir.File("quorlin.ini"), ini);
        ShowWith(dir.File("quorlin.ini"));
    }
    void ShowWith(const std::string& settingsPath) {
        dialog.SetSettingsPath(settingsPath);
        dialog.SetMessagePresenter([this](QWidget*, const QString& text, const QString& details) {
            messages.push_back(text.toStdString());
            this->details.push_back(details.toStdString());
        });
        dialog.SetFileChooser([](QWidget*, const QString&) { return QStringList(); });
        dialog.SetFileObserver(gate.Observer());
        dialog.show();
    }
    template <typename T>
    T* Child(const char* name) {
        T* child = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static std::vector<std::string> Items(const QComboBox* list) {
        std::vector<std::string> items;
        for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
        return items;
    }
    void Drop(const std::vector<std::string>& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        mime.setUrls(urls);
        // as the window system delivers a drop: enter, then the drop on the widget entered
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &drop);
    }
    void Select(const char* list, const char* text) {
        QComboBox* combo = Child<QComboBox>(list);
        combo->setCurrentIndex(combo->findText(QString::fromUtf8(text)));
        ASSERT_EQ(combo->currentText(), QString::fromUtf8(text));
    }

    TempDir dir;
    ConfigHome config{dir.File("config")};
    // every file of a batch is told here, just before its real conversion; closed, it holds them
    testing::FileGate gate;
    std::vector<std::string> messages;
    std::vector<std::string> details;
    Cquorlin2Dlg dialog;
};

std::vector<std::string> Numbers0To100() {
    std::vector<std::string> numbers;
    for (int n = 0; n <= 100; ++n) numbers.push_back(std::to_string(n));
    return numbers;
}

TEST_F(MainDialogTest, ListsFromTheSettingsFileFilledOnceWithTheFirstItemSelected) {
    Show("[coordinate]\n3=132,10,0, 36,0,0\n1=129,30,0, 33,0,0\n2=131,0,0, 33,0,0\n");
    QComboBox* coordinate = Child<QComboBox>("coordinateList");
    QComboBox* skip = Child<QComboBox>("skipList");
    EXPECT_THAT(Items(coordinate), ElementsAre("BL", "3", "1", "2"));
    EXPECT_EQ(Items(skip), Numbers0To100());
    EXPECT_EQ(coordinate->currentIndex(), 0);
    EXPECT_EQ(skip->currentIndex(), 0);
    EXPECT_TRUE(coordinate->isEditable());

    // minimising and restoring shows the window again: no second copy of the items
    coordinate->setCurrentIndex(2);
    dialog.hide();
    dialog.showMinimized();
    dialog.showNormal();
    dialog.OnShowWindow();
    EXPECT_THAT(Items(coordinate), ElementsAre("BL", "3", "1", "2"));
    EXPECT_EQ(skip->count(), 101);
    EXPECT_EQ(coordinate->currentIndex(), 2);
}

TEST_F(MainDialogTest, WithoutSettingsFileOnlyBlAndOneMessageNamingThePath) {
    ShowWith(dir.File("none.ini"));
    EXPECT_THAT(Items(Child<QComboBox>("coordinateList")), ElementsAre("BL"));
    EXPECT_EQ(Items(Child<QComboBox>("skipList")), Numbers0To100());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr(dir.File("none.ini")));
    EXPECT_THAT(messages[0], HasSubstr("BL"));
    dialog.hide();
    dialog.show();
    EXPECT_EQ(messages.size(), 1u);  // said once, not at every show
}

TEST_F(MainDialogTest, TemplateTextsAndDialogUnitGeometry) {
    Show("");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "基盤地図情報 数値標高モデル >> CSV");
    EXPECT_EQ(Child<QLabel>("messageLabel")->text().toStdString(),
              "座標系を選択して、XMLファイルを処理ボタンまたはドロップ後、同じフォルダにCSVが作成されます。");
    EXPECT_EQ(Child<QLabel>("coordinateLabel")->text().toStdString(), "座標系：");
    EXPECT_EQ(Child<QLabel>("skipLabel")->text().toStdString(), "スキップ数：");
    QPushButton* process = Child<QPushButton>("processButton");
    EXPECT_EQ(process->text().toStdString(), "処理");
    EXPECT_TRUE(process->isDefault());
    EXPECT_EQ(Child<QPushButton>("exitButton")->text().toStdString(), "終了");
    EXPECT_TRUE(dialog.acceptDrops());

    // a Japanese face that holds the glyphs, so the texts render
    const QFont font = dialog.font();
    EXPECT_EQ(QFontInfo(font).family().toStdString(), "Noto Sans CJK JP");
    EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x5EA7)));  // 座

    // the template's dialog units turned into pixels by the font's average letter width and
    // line height (widened where a text would not fit): positions and sizes keep their ratios
    const DialogBaseUnits fontUnits = BaseUnitsOf(font);
    const DialogBaseUnits units = dialog.BaseUnits();
    EXPECT_GE(units.x, fontUnits.x);
    EXPECT_GE(units.y, fontUnits.y);
    // the template's 151 x 67 grown by the output row, which moves the buttons down under it
    EXPECT_EQ(dialog.size(), DialogUnitsToPixels(units, 0, 0, 151, 84).size());
    struct Box {
        const char* name;
        int x, y, width, height;
    };
    const Box boxes[] = {
        {"processButton", 65, 65, 38, 16}, {"exitButton", 104, 65, 39, 16},   {"messageLabel", 8, 9, 136, 21},
        {"skipLabel", 81, 33, 31, 8},      {"coordinateLabel", 9, 33, 25, 8}, {"formatLabel", 9, 50, 31, 8},
        {"outputButton", 104, 47, 40, 14},
    };
    for (const Box& b : boxes) {
        EXPECT_EQ(Child<QWidget>(b.name)->geometry(), DialogUnitsToPixels(units, b.x, b.y, b.width, b.height))
            << b.name;
    }
    EXPECT_EQ(Child<QComboBox>("coordinateList")->pos(), DialogUnitsToPixels(units, 35, 31, 32, 72).topLeft());
    EXPECT_EQ(Child<QComboBox>("skipList")->pos(), DialogUnitsToPixels(units, 115, 31, 29, 77).topLeft());
    EXPECT_EQ(Child<QComboBox>("skipList")->width(), DialogUnitsToPixels(units, 115, 31, 29, 77).width());

    EXPECT_EQ(Child<QComboBox>("formatList")->pos(), DialogUnitsToPixels(units, 41, 48, 50, 40).topLeft());

    // no text is clipped
    for (const char* name : {"skipLabel", "coordinateLabel", "formatLabel"}) {
        QLabel* label = Child<QLabel>(name);
        EXPECT_LE(label->sizeHint().width(), label->width()) << name;
        EXPECT_LE(label->sizeHint().height(), label->height()) << name;
    }
    QLabel* message = Child<QLabel>("messageLabel");
    EXPECT_LE(message->heightForWidth(message->width()), message->height());
}

// Runs `act` on the output dialog that `open` brings up, once it is shown; `act` closes it.
void InOutputDialog(const std::function<void()>& open, const std::function<void(COutputDlg*)>& act) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* output = qobject_cast<COutputDlg*>(QApplication::activeModalWidget());
        if (output == nullptr || seen || !output->isVisible()) return;
        seen = true;
        poll.stop();
        act(output);
    });
    poll.start(10);
    open();
    EXPECT_TRUE(seen) << "the output dialog opened";
}

template <typename T>
T* In(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// The four keys of [output] in the user's file, as "format|folder|merge|fill".
std::string KeptKeys(const std::string& confFile) {
    QSettings conf(QString::fromStdString(confFile), QSettings::IniFormat);
    std::string keys;
    for (const char* key : {"format", "folder", "merge", "fill"}) {
        keys += (keys.empty() ? "" : "|") +
                conf.value(QStringLiteral("output/") + QString::fromLatin1(key)).toString().toStdString();
    }
    return keys;
}

void ChooseFormat(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
}

TEST_F(MainDialogTest, TheOutputRowLiesUnderTheListsAfterTheTemplatesControlsInTabOrder) {
    Show("");
    QComboBox* format = Child<QComboBox>("formatList");
    EXPECT_THAT(Items(format), ElementsAre("CSV", "GeoTIFF", "COG", "Terrain-RGB (GeoTIFF)", "タイル (MBTiles)"));
    EXPECT_EQ(format->currentIndex(), 0);
    EXPECT_FALSE(format->isEditable());
    EXPECT_EQ(Child<QLabel>("formatLabel")->text().toStdString(), "出力形式：");
    EXPECT_EQ(Child<QPushButton>("outputButton")->text().toStdString(), "出力先...");
    EXPECT_FALSE(Child<QPushButton>("outputButton")->isDefault());

    const int listsBottom = std::max(Child<QWidget>("coordinateList")->geometry().bottom(),
                                     Child<QWidget>("skipList")->geometry().bottom());
    const int buttonsTop = Child<QWidget>("processButton")->geometry().top();
    for (const char* name : {"formatLabel", "formatList", "outputButton"}) {
        const QRect box = Child<QWidget>(name)->geometry();
        EXPECT_GT(box.top(), listsBottom) << name;
        EXPECT_LT(box.bottom(), buttonsTop) << name;
    }

    // Tab goes through the template's controls in their order, then the new row
    std::vector<std::string> order;
    QWidget* first = Child<QWidget>("processButton");
    QWidget* w = first;
    do {
        if (w->parentWidget() == &dialog && (w->focusPolicy() & Qt::TabFocus) && w->isVisible()) {
            order.push_back(w->objectName().toStdString());
        }
        w = w->nextInFocusChain();
    } while (w != first && order.size() < 20);
    EXPECT_THAT(order,
                ElementsAre("processButton", "exitButton", "coordinateList", "skipList", "formatList", "outputButton"));
}

// The choices of the row and of the output dialog are the user's: kept in the four keys of
// [output] in $XDG_CONFIG_HOME/quorlin2/quorlin2.conf, never in the shared quorlin.ini, and
// there again when the dialog opens next time.
TEST_F(MainDialogTest, OutputChoicesAreKeptForTheUserAndComeBackWhenTheDialogOpensAgain) {
    const std::string ini = "[coordinate]\n9=139,50,0, 36,0,0\n";
    Show(ini);
    QLabel* label = Child<QLabel>("messageLabel");
    const std::string out = dir.File("出力 フォルダ");
    std::vector<std::string> startedAt;
    dialog.SetFolderChooser([&](QWidget*, const QString& start) {
        startedAt.push_back(start.toStdString());
        return QString::fromStdString(out);
    });
    ChooseFormat(Child<QComboBox>("formatList"), 1);
    EXPECT_EQ(label->text().toStdString(),
              "座標系を選択して、XMLファイルを処理ボタンまたはドロップ後、同じフォルダにGeoTIFFが作成されます。");
    InOutputDialog([&] { QTest::mouseClick(Child<QPushButton>("outputButton"), Qt::LeftButton); },
                   [&](COutputDlg* output) {
                       EXPECT_EQ(output->windowTitle().toStdString(), "出力先");
                       // the defaults: beside the inputs, cells without data left out
                       EXPECT_TRUE(In<QRadioButton>(output, "besideInputsButton")->isChecked());
                       EXPECT_TRUE(In<QRadioButton>(output, "leaveOutButton")->isChecked());
                       EXPECT_FALSE(In<QLineEdit>(output, "folderEdit")->isEnabled());
                       EXPECT_FALSE(In<QLineEdit>(output, "fillEdit")->isEnabled());
                       In<QRadioButton>(output, "folderButton")->click();
                       EXPECT_TRUE(In<QLineEdit>(output, "folderEdit")->isEnabled());
                       In<QPushButton>(output, "folderBrowseButton")->click();
                       EXPECT_EQ(In<QLineEdit>(output, "folderEdit")->text().toStdString(), out);
                       In<QRadioButton>(output, "fillButton")->click();
                       In<QLineEdit>(output, "fillEdit")->setText(QStringLiteral("-0.5"));
                       In<QPushButton>(output, "outputOk")->click();
                   });
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_THAT(startedAt, ElementsAre(""));
    EXPECT_EQ(KeptKeys(config.ConfFile()), "geotiff|" + out + "||-0.5");
    EXPECT_EQ(ReadFile(dir.File("quorlin.ini")), ini);
    // the label says where the files go, whole within its box
    const std::string said = label->text().toStdString();
    EXPECT_THAT(said, HasSubstr("GeoTIFFが作成されます。出力先: "));
    EXPECT_THAT(said, ::testing::EndsWith("出力 フォルダ"));
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << said;

    Cquorlin2Dlg again;
    again.SetSettingsPath(dir.File("quorlin.ini"));
    again.show();
    EXPECT_EQ(again.findChild<QComboBox*>(QStringLiteral("formatList"))->currentText().toStdString(), "GeoTIFF");
    EXPECT_EQ(again.findChild<QLabel*>(QStringLiteral("messageLabel"))->text().toStdString(), said);
    InOutputDialog([&] { again.OnOutputButton(); },
                   [&](COutputDlg* output) {
                       EXPECT_TRUE(In<QRadioButton>(output, "folderButton")->isChecked());
                       EXPECT_EQ(In<QLineEdit>(output, "folderEdit")->text().toStdString(), out);
                       EXPECT_TRUE(In<QRadioButton>(output, "fillButton")->isChecked());
                       EXPECT_EQ(In<QLineEdit>(output, "fillEdit")->text().toStdString(), "-0.5");
                       // back to the defaults
                       In<QRadioButton>(output, "besideInputsButton")->click();
                       In<QRadioButton>(output, "leaveOutButton")->click();
                       In<QPushButton>(output, "outputOk")->click();
                   });
    ChooseFormat(again.findChild<QComboBox*>(QStringLiteral("formatList")), 0);
    EXPECT_EQ(KeptKeys(config.ConfFile()), "csv|||");
    EXPECT_EQ(again.findChild<QLabel*>(QStringLiteral("messageLabel"))->text().toStdString(), kInstructionText);
    EXPECT_EQ(again.CurrentOutputChoices().fill, std::nullopt);
}

// A value that is no number is said, naming it, and the dialog stays open; cancelling keeps
// what was chosen before.
TEST_F(MainDialogTest, TheOutputDialogRefusesABadFillValueOrAFolderNotGiven) {
    Show("");
    InOutputDialog([&] { dialog.OnOutputButton(); },
                   [&](COutputDlg* output) {
                       In<QRadioButton>(output, "fillButton")->click();
                       In<QLineEdit>(output, "fillEdit")->setText(QStringLiteral("0,5"));
                       In<QPushButton>(output, "outputOk")->click();
                       EXPECT_TRUE(output->isVisible());
                       // the field to mend is the one that takes the keys once the box is active
                       EXPECT_EQ(output->focusWidget(), In<QLineEdit>(output, "fillEdit"));
                       In<QLineEdit>(output, "fillEdit")->setText(QStringLiteral("0"));
                       In<QRadioButton>(output, "folderButton")->click();
                       In<QPushButton>(output, "outputOk")->click();
                       EXPECT_TRUE(output->isVisible());
                       In<QPushButton>(output, "outputCancel")->click();
                   });
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_THAT(messages[0], HasSubstr("埋める値「0,5」は数値ではありません"));
    EXPECT_EQ(messages[1], kNoFolderText);
    EXPECT_FALSE(dialog.CurrentOutputChoices().fill.has_value());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(config.ConfFile()))) << "nothing kept for a cancel";
}

// A merged file chosen for CSV becomes a GeoTIFF mosaic beside it when the format changes, and
// the label names it.
TEST_F(MainDialogTest, AMergedFileFollowsTheFormat) {
    Show("");
    std::vector<std::string> filters;
    dialog.SetMergeFileChooser([&](QWidget*, const QString&, const QString& filter) {
        filters.push_back(filter.toStdString());
        return QString::fromStdString(dir.File("m.csv"));
    });
    InOutputDialog([&] { dialog.OnOutputButton(); },
                   [&](COutputDlg* output) {
                       In<QRadioButton>(output, "mergeButton")->click();
                       In<QPushButton>(output, "mergeBrowseButton")->click();
                       In<QPushButton>(output, "outputOk")->click();
                   });
    EXPECT_THAT(filters, ElementsAre("CSV (*.csv)"));
    QLabel* label = Child<QLabel>("messageLabel");
    EXPECT_THAT(label->text().toStdString(), HasSubstr("1つのファイル "));
    EXPECT_THAT(label->text().toStdString(), HasSubstr("m.csv にまとめます。"));
    ChooseFormat(Child<QComboBox>("formatList"), 2);
    EXPECT_EQ(KeptKeys(config.ConfFile()), "cog||" + dir.File("m.tif") + "|");
    EXPECT_THAT(label->text().toStdString(), HasSubstr("1つのCOGモザイク "));
    EXPECT_THAT(label->text().toStdString(), HasSubstr("m.tif にまとめます。"));
}

// A file edited by hand, or written by a later version, never gives a format or a place that
// was not chosen, and never stops the dialog from opening.
TEST_F(MainDialogTest, GarbledKeptChoicesGiveTheDefaults) {
    struct Case {
        const char* name;
        const char* conf;
        const char* format;
        bool besideInputs;
    };
    const Case cases[] = {
        {"unknown format, relative folder, words for the fill", "[output]\nformat=tiff\nfolder=out\nfill=sea\n", "CSV",
         true},
        {"a format in capitals, a list for a folder", "[output]\nformat=COG\nfolder=/a,b\n", "CSV", false},
        {"not an INI file at all", "\x01\x02garbage\n[[[\n=\n", "CSV", true},
        {"a later version's keys beside ours", "[output]\nformat=cog\nsheen=9\n[other]\nx=1\n", "COG", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(QString::fromStdString(dir.File("config/quorlin2")));
        WriteFile(config.ConfFile(), c.conf);
        Cquorlin2Dlg opened;
        opened.SetSettingsPath(dir.File("none.ini"));
        opened.SetMessagePresenter([](QWidget*, const QString&, const QString&) {});
        opened.show();
        EXPECT_EQ(opened.findChild<QComboBox*>(QStringLiteral("formatList"))->currentText().toStdString(), c.format);
        EXPECT_EQ(PlaceOf(opened.CurrentOutputChoices()) == OutputPlace::BesideInputs, c.besideInputs);
        EXPECT_FALSE(opened.CurrentOutputChoices().fill.has_value());
    }
}

// A raster keeps every cell: a skip count with it is said before the open dialog, and
// nothing is converted.
TEST_F(MainDialogTest, ASkipCountWithARasterFormatIsSaidBeforeTheOpenDialog) {
    Show("");
    int chooserCalls = 0;
    dialog.SetFileChooser([&](QWidget*, const QString&) {
        ++chooserCalls;
        return QStringList{QString::fromStdString(dir.File("tile.xml"))};
    });
    ChooseFormat(Child<QComboBox>("formatList"), 1);
    Select("skipList", "2");
    QTest::mouseClick(Child<QPushButton>("processButton"), Qt::LeftButton);
    Drop({dir.File("tile.xml")});
    EXPECT_FALSE(dialog.BatchRunning());
    EXPECT_EQ(chooserCalls, 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_THAT(messages[0], HasSubstr("スキップ数「2」"));
    EXPECT_EQ(gate.Count(), 0u);
}

TEST_F(MainDialogTest, TypedTextEqualToAnItemSelectsIt) {
    Show(
        "[coordinate]\n3=132,10,0, 36,0,0\n1=129,30,0, 33,0,0\n[constant]\n"
        "radius=6378137,6377397.155\nhenpei=298.257222101,299.152813\nm0=0.9999\n");
    // eleven cells on a row in zone I, values 10 to 20
    testing::TileSpec shape;
    shape.lower = "33 129.5";
    shape.upper = "33.001 129.511";
    shape.high = "10 0";
    WriteFile(
        dir.File("tile.xml"),
        testing::GmlTile(shape, testing::Tuples({"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"})));
    Select("coordinateList", "3");
    Select("skipList", "5");
    Child<QComboBox>("coordinateList")->lineEdit()->setText("1");
    Child<QComboBox>("skipList")->lineEdit()->setText("9");
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Drop({dir.File("tile.xml")});
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_THAT(messages, IsEmpty());
    ASSERT_EQ(gate.Count(), 1u);
    EXPECT_EQ(gate.Files()[0].outputPath, dir.File("tile.csv"));
    // zone 1 of this settings file and skip count 9 (columns 0 and 10), not what was selected
    // before: the CSV a direct conversion with them writes
    ASSERT_TRUE(ConvertDemFile(dir.File("tile.xml"), dir.File("zone1.csv"), dir.File("quorlin.ini"), 1, 9).ok());
    ASSERT_TRUE(ConvertDemFile(dir.File("tile.xml"), dir.File("zone3.csv"), dir.File("quorlin.ini"), 3, 9).ok());
    const std::string csv = ReadFile(dir.File("tile.csv"));
    EXPECT_EQ(csv, ReadFile(dir.File("zone1.csv")));
    EXPECT_NE(csv, ReadFile(dir.File("zone3.csv")));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;
    EXPECT_THAT(csv, ::testing::EndsWith(",20.00\r\n"));
    EXPECT_EQ(Child<QComboBox>("coordinateList")->currentIndex(), 2);
    EXPECT_EQ(Child<QComboBox>("skipList")->currentIndex(), 9);
}

// A typed text that names no item used to convert in the zone selected before it.
TEST_F(MainDialogTest, TypedTextNamingNoItemIsSaidBeforeTheOpenDialogAndConvertsNothing) {
    struct Case {
        const char* name;
        const char* list;
        const char* text;
        const char* said;
    };
    const Case cases[] = {
        {"zone not in the settings file", "coordinateList", "20", "座標系「20」"},
        {"skip count beyond the list", "skipList", "101", "スキップ数「101」"},
        {"empty edit field", "coordinateList", "", "座標系「」"},
    };
    Show("[coordinate]\n3=a\n");
    WriteFile(dir.File("tile.xml"), testing::TwoCellTile("1"));
    int chooserCalls = 0;
    dialog.SetFileChooser([&](QWidget*, const QString&) {
        ++chooserCalls;
        return QStringList{QString::fromStdString(dir.File("tile.xml"))};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        Select("coordinateList", "3");
        Select("skipList", "0");
        Child<QComboBox>(c.list)->lineEdit()->setText(QString::fromUtf8(c.text));
        QTest::mouseClick(Child<QPushButton>("processButton"), Qt::LeftButton);
        Drop({dir.File("tile.xml")});
        EXPECT_FALSE(dialog.BatchRunning());
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_THAT(messages[0], HasSubstr(c.said));
        EXPECT_EQ(messages[1], messages[0]);
    }
    EXPECT_EQ(chooserCalls, 0);
    EXPECT_EQ(gate.Count(), 0u);
    EXPECT_FALSE(testing::FileExists(dir.File("tile.csv")));
}

TEST_F(MainDialogTest, NoSelectionIsAnErrorAndConvertsNothing) {
    Show("");
    WriteFile(dir.File("tile.xml"), testing::TwoCellTile("1"));
    const std::string label = Child<QLabel>("messageLabel")->text().toStdString();
    Child<QComboBox>("coordinateList")->setCurrentIndex(-1);
    Drop({dir.File("tile.xml")});
    EXPECT_FALSE(dialog.BatchRunning());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("座標系"));
    EXPECT_EQ(gate.Count(), 0u);
    EXPECT_FALSE(testing::FileExists(dir.File("tile.csv")));
    EXPECT_EQ(Child<QLabel>("messageLabel")->text().toStdString(), label);
}

// The files go side by side, each held before it is read: the label names one of them, and
// the bar shows nothing done.
TEST_F(MainDialogTest, LabelShowsTheFileDuringTheBatchAndItsTextAfterwards) {
    Show("");
    WriteFile(dir.File("tile.old.xml"), testing::TwoCellTile("1"));
    WriteFile(dir.File("second.xml"), testing::TwoCellTile("2"));
    QLabel* label = Child<QLabel>("messageLabel");
    const QString before = label->text();
    gate.Close();
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Drop({dir.File("tile.old.xml"), dir.File("second.xml")});

    ASSERT_TRUE(QTest::qWaitFor([&] { return NamesAToldFile(gate, label->text().toStdString()); }, kBatchTimeoutMs))
        << label->text().toStdString();
    // under the label a bar of the bytes, its text the files done out of all
    QProgressBar* progress = Child<QProgressBar>("progressBar");
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->maximum(), kProgressBarSteps);
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(progress->text().toStdString(), "0 / 2");
    // the dialog takes no input but "終了" while the batch runs, and stays open
    EXPECT_FALSE(Child<QPushButton>("processButton")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("exitButton")->isEnabled());
    EXPECT_FALSE(Child<QComboBox>("coordinateList")->isEnabled());
    EXPECT_FALSE(Child<QComboBox>("skipList")->isEnabled());
    EXPECT_FALSE(Child<QComboBox>("formatList")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("outputButton")->isEnabled());
    EXPECT_FALSE(dialog.acceptDrops());
    Drop({dir.File("other.xml")});  // no second batch at once
    dialog.OnProcessButton();

    gate.Open();
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_THAT(gate.Labels(), ::testing::UnorderedElementsAre("tile", "second"));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toInt(), 2);
    EXPECT_EQ(ReadFile(dir.File("tile.csv")), testing::TwoCellCsv("1.00"));
    EXPECT_EQ(ReadFile(dir.File("second.csv")), testing::TwoCellCsv("2.00"));
    EXPECT_FALSE(progress->isVisible());
    // what was done instead of the instructions, with no box to click
    EXPECT_NE(label->text(), before);
    EXPECT_EQ(label->text().toStdString(),
              "2 files converted, 4 cells. Output: " + dir.path().substr(0, dir.path().size() - 1));
    EXPECT_TRUE(Child<QPushButton>("processButton")->isEnabled());
    EXPECT_TRUE(Child<QComboBox>("coordinateList")->isEnabled());
    EXPECT_TRUE(dialog.acceptDrops());
    EXPECT_THAT(messages, IsEmpty());
}

// Escape, "終了" and the close box during a batch each ask it to stop: the files in flight are
// finished (no CSV is left half written), no other file begins, and then the dialog closes.
// Two more files than the dialog has workers, every worker held on its file, so that two wait.
TEST_F(MainDialogTest, ACloseDuringTheBatchStopsItAfterTheFilesInFlightAndCloses) {
    struct Case {
        const char* name;
        std::function<void(Cquorlin2Dlg&)> close;
    };
    const Case cases[] = {
        {"Escape", [](Cquorlin2Dlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"exit button", [](Cquorlin2Dlg& d) { d.findChild<QPushButton*>(QStringLiteral("exitButton"))->click(); }},
        {"close box", [](Cquorlin2Dlg& d) { d.close(); }},
    };
    Show("");
    const std::size_t jobs = DefaultJobCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir files;
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < jobs + 2; ++i) {
            paths.push_back(files.File("f" + std::to_string(i) + ".xml"));
            WriteFile(paths.back(), testing::TwoCellTile("1"));
        }
        testing::FileGate held(false);
        dialog.SetFileObserver(held.Observer());
        dialog.show();
        QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
        Drop(paths);
        QLabel* label = Child<QLabel>("messageLabel");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return held.Count() == jobs && NamesAToldFile(held, label->text().toStdString()); },
                            kBatchTimeoutMs));
        c.close(dialog);
        EXPECT_TRUE(dialog.isVisible()) << "the dialog waits for the files in flight";
        EXPECT_TRUE(NamesAToldFile(held, label->text().toStdString(), true)) << label->text().toStdString();
        held.Open();
        ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
        EXPECT_EQ(held.Count(), jobs) << "no file after the ones in flight";
        EXPECT_EQ(finished[0][0].toInt(), static_cast<int>(jobs));
        const std::vector<std::string> told = held.Inputs();
        for (const std::string& path : paths) {
            const std::string csv = path.substr(0, path.size() - 4) + ".csv";
            if (std::find(told.begin(), told.end(), path) != told.end()) {
                EXPECT_EQ(ReadFile(csv), testing::TwoCellCsv("1.00")) << csv;
            } else {
                EXPECT_FALSE(testing::FileExists(csv)) << csv;
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kBatchTimeoutMs));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // before each close, how many files the stop left unconverted
    EXPECT_THAT(messages, ElementsAre("interrupted: 2 files left unconverted", "interrupted: 2 files left unconverted",
                                      "interrupted: 2 files left unconverted"));
}

// A batch of one large tile: the bar moves while it is read, not only when it ends, and never
// goes back.
TEST_F(MainDialogTest, TheBarMovesInsideALargeTile) {
    Show("");
    testing::WriteLargeGmlTile(dir.File("large.xml"), 3000, 2000);
    QProgressBar* progress = Child<QProgressBar>("progressBar");
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Drop({dir.File("large.xml")});
    std::vector<int> values;
    while (finished.count() == 0 && values.size() < 100000) {
        QTest::qWait(2);
        if (progress->isVisible()) values.push_back(progress->value());
    }
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][1].toInt(), 0);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < kProgressBarSteps; }))
        << "the bar stood still while the tile was read";
    EXPECT_THAT(messages, IsEmpty());
}

TEST_F(MainDialogTest, DropKeepsNamesEndingInXmlOrXmlCapitals) {
    Show("");
    for (const char* name : {"one.xml", "two.txt", "three.XML", "four.Xml", "thedataxml", "five.xMl"}) {
        WriteFile(dir.File(name), testing::TwoCellTile("1"));
    }
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Drop({dir.File("one.xml"), dir.File("two.txt"), dir.File("three.XML"), dir.File("four.Xml"),
          dir.File("thedataxml")});
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_THAT(gate.Inputs(),
                ::testing::UnorderedElementsAre(dir.File("one.xml"), dir.File("three.XML"), dir.File("thedataxml")));
    for (const char* csv : {"one.csv", "three.csv", "thedataxml.csv"}) {
        EXPECT_EQ(ReadFile(dir.File(csv)), testing::TwoCellCsv("1.00")) << csv;
    }
    EXPECT_FALSE(testing::FileExists(dir.File("two.csv")));
    EXPECT_FALSE(testing::FileExists(dir.File("four.csv")));

    // nothing left after the filter: no batch at all
    Drop({dir.File("two.txt"), dir.File("five.xMl")});
    EXPECT_FALSE(dialog.BatchRunning());
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(gate.Count(), 3u);
    EXPECT_FALSE(testing::FileExists(dir.File("five.csv")));
}

// A drop of a download archive: its tiles, one in an archive of its map sheet, are converted
// beside it; a damaged member is one failed file in the message; names ending in "Zip" are
// not taken.
TEST_F(MainDialogTest, DroppedArchiveConvertsItsTilesBesideIt) {
    Show("");
    using testing::TwoCellTile;
    const std::string archive = testing::MakeZip({
        {"a.xml", TwoCellTile("1")},
        {"broken.xml", TwoCellTile("7777"), true},
        {"sheet.ZIP", testing::MakeZip({{"5339/b.XML", TwoCellTile("3")}})},
    });
    WriteFile(dir.File("dl.zip"), testing::DamageAt(archive, "7777"));
    WriteFile(dir.File("other.Zip"), archive);
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Drop({dir.File("other.Zip"), dir.File("dl.zip")});
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_EQ(finished[0][0].toInt(), 3);  // the three tiles
    EXPECT_EQ(finished[0][1].toInt(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], HasSubstr("1 file in " + dir.path().substr(0, dir.path().size() - 1) +
                                       " was not converted:\ndl.zip!broken.xml: "));
    EXPECT_EQ(gate.Count(), 3u);
    for (const std::string& input : gate.Inputs()) EXPECT_THAT(input, ::testing::StartsWith(dir.File("dl.zip") + "!"));
    EXPECT_EQ(ReadFile(dir.File("a.csv")), testing::TwoCellCsv("1.00"));
    EXPECT_EQ(ReadFile(dir.File("b.csv")), testing::TwoCellCsv("3.00"));
    EXPECT_EQ(testing::ListFolder(dir.path()), "a.csv b.csv dl.zip other.Zip quorlin.ini");
}

TEST_F(MainDialogTest, ProcessButtonRunsTheBatchEvenWhenTheOpenDialogIsCancelled) {
    Show("");
    WriteFile(dir.File("a.txt"), testing::TwoCellTile("1"));
    WriteFile(dir.File("b.xml"), testing::TwoCellTile("2"));
    std::vector<std::string> filters;
    QStringList chosen;
    dialog.SetFileChooser([&](QWidget*, const QString& filter) {
        filters.push_back(filter.toStdString());
        return chosen;
    });
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    QTest::mouseClick(Child<QPushButton>("processButton"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_EQ(finished[0][0].toInt(), 0);  // an empty batch
    EXPECT_EQ(gate.Count(), 0u);
    EXPECT_THAT(filters, ElementsAre("DEMファイル (*.xml *.zip);;xmlファイル (*.xml);;すべてのファイル (*.*)"));
    EXPECT_TRUE(dialog.isVisible());  // "処理" does not close the dialog

    // what the open dialog returns is not filtered
    chosen = {QString::fromStdString(dir.File("a.txt")), QString::fromStdString(dir.File("b.xml"))};
    QTest::mouseClick(Child<QPushButton>("processButton"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_THAT(gate.Inputs(), ::testing::UnorderedElementsAre(dir.File("a.txt"), dir.File("b.xml")));
    EXPECT_EQ(ReadFile(dir.File("a.csv")), testing::TwoCellCsv("1.00"));
    EXPECT_EQ(ReadFile(dir.File("b.csv")), testing::TwoCellCsv("2.00"));
    EXPECT_TRUE(dialog.isVisible());
}

// The files of the command line (a desktop entry's %F, "Open with") are a drop onto the
// dialog once it is up: the same filter, the lists' first choices, and the dialog stays open.
TEST_F(MainDialogTest, StartFilesAreConvertedAsADropOnceTheDialogIsUp) {
    WriteFile(dir.File("one.xml"), testing::TwoCellTile("1"));
    WriteFile(dir.File("notes.txt"), testing::TwoCellTile("2"));
    WriteFile(dir.File("two.XML"), testing::TwoCellTile("3"));
    dialog.SetStartFiles({dir.File("one.xml"), dir.File("notes.txt"), dir.File("two.XML")});
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Show("[coordinate]\n9=139,50,0, 36,0,0\n");
    EXPECT_EQ(gate.Count(), 0u);  // not before the dialog is on the screen
    EXPECT_FALSE(testing::FileExists(dir.File("one.csv")));
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_THAT(gate.Inputs(), ::testing::UnorderedElementsAre(dir.File("one.xml"), dir.File("two.XML")));
    // the lists' first choices: latitude and longitude, every cell
    EXPECT_EQ(ReadFile(dir.File("one.csv")), testing::TwoCellCsv("1.00"));
    EXPECT_EQ(ReadFile(dir.File("two.csv")), testing::TwoCellCsv("3.00"));
    EXPECT_FALSE(testing::FileExists(dir.File("notes.csv")));
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_TRUE(dialog.isVisible());

    // once only: showing the dialog again converts nothing more
    dialog.hide();
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.BatchRunning());
    EXPECT_EQ(finished.count(), 1);
}

// Without the settings file its message comes first; the files are converted after it.
TEST_F(MainDialogTest, StartFilesWaitForTheSettingsMessage) {
    WriteFile(dir.File("one.xml"), testing::TwoCellTile("1"));
    dialog.SetStartFiles({dir.File("one.xml")});
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    ShowWith(dir.File("none.ini"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(gate.Count(), 0u);
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_THAT(gate.Inputs(), ElementsAre(dir.File("one.xml")));
    EXPECT_EQ(ReadFile(dir.File("one.csv")), testing::TwoCellCsv("1.00"));
}

TEST_F(MainDialogTest, ExitButtonAndEscapeCloseTheDialog) {
    Show("");
    QTest::mouseClick(Child<QPushButton>("exitButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    Cquorlin2Dlg second;
    second.SetSettingsPath(dir.File("quorlin.ini"));
    second.show();
    QTest::keyClick(second.findChild<QPushButton*>(QStringLiteral("processButton")), Qt::Key_Escape);
    EXPECT_FALSE(second.isVisible());
}

// in input order, however the workers finished
TEST_F(MainDialogTest, OneMessageListsEveryFailedFileWithItsReason) {
    Show("");
    WriteFile(dir.File("bad1.xml"), "not a tile\r\n");
    WriteFile(dir.File("good.xml"), testing::TwoCellTile("1"));
    WriteFile(dir.File("bad2.xml"), "not one either\r\n");
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Drop({dir.File("bad1.xml"), dir.File("good.xml"), dir.File("bad2.xml")});
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "2 files in " + dir.path().substr(0, dir.path().size() - 1) +
                               " were not converted:\nbad1.xml: " + kNotADemReason + "\nbad2.xml: " + kNotADemReason);
    EXPECT_EQ(finished[0][1].toInt(), 2);
    EXPECT_EQ(ReadFile(dir.File("good.csv")), testing::TwoCellCsv("1.00"));
    EXPECT_FALSE(testing::FileExists(dir.File("bad1.csv")));

    Drop({dir.File("good.xml")});
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_EQ(messages.size(), 1u);  // a batch without failures shows nothing new
}

// Sixty failures once made a box taller than the screen, its OK button off it.
TEST_F(MainDialogTest, AFailureBoxWithSixtyFailuresStaysOnTheScreen) {
    Show("");
    Cquorlin2Dlg real;  // with the real message box, which the timer inspects and closes
    real.SetSettingsPath(dir.File("quorlin.ini"));
    real.show();
    std::vector<std::string> paths;
    for (int i = 0; i < 60; ++i) paths.push_back(dir.File("bad" + std::to_string(i) + ".xml"));
    bool seen = false;
    QRect box;
    QRect okButton;
    QRect screen;
    QString detailed;
    // polls until the box is up; the timer ends with the test, so nothing outlives it
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (message == nullptr || seen) return;
        seen = true;
        box = message->frameGeometry();
        screen = message->screen()->availableGeometry();
        QAbstractButton* ok = message->button(QMessageBox::Ok);
        okButton = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        detailed = message->detailedText();
        ok->click();
    });
    poll.start(20);
    QSignalSpy finished(&real, &Cquorlin2Dlg::batchFinished);
    real.RunBatch(paths);
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(screen.contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    EXPECT_TRUE(screen.contains(okButton));
    EXPECT_TRUE(detailed.contains(QStringLiteral("\nbad59.xml: ")));
}

// Opens the About box through `open` and reports the caption of the modal box that came up
// (empty when none did), closing it with its OK button.
std::string AboutCaptionAfter(const std::function<void()>& open) {
    std::string caption;
    bool pending = true;
    QTimer::singleShot(0, [&] {
        if (!pending) return;
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            caption = about->windowTitle().toStdString();
            EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("aboutVersion"))->text().toStdString(),
                      "quorlin2 Version 1.0");
            EXPECT_FALSE(about->findChild<QLabel*>(QStringLiteral("aboutIcon"))->pixmap().isNull());
            QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("aboutOk")), Qt::LeftButton);
        }
    });
    open();
    QCoreApplication::processEvents();  // lets a timer that found nothing run out here
    pending = false;
    return caption;
}

TEST_F(MainDialogTest, AboutBoxForCommands16To31AndFromTheContextMenu) {
    Show("");
    for (unsigned id = 16; id <= 31; ++id) {
        EXPECT_EQ(AboutCaptionAfter([&] { dialog.OnSysCommand(id); }), "バージョン情報 quorlin2") << id;
    }
    for (unsigned id : {15u, 32u, 0xF060u}) {
        EXPECT_EQ(AboutCaptionAfter([&] { dialog.OnSysCommand(id); }), "") << id;
    }
    QAction* about = dialog.findChild<QAction*>(QStringLiteral("aboutAction"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text().toStdString(), "バージョン情報 quorlin2(&A)...");
    EXPECT_EQ(AboutCaptionAfter([&] { about->trigger(); }), "バージョン情報 quorlin2");
    EXPECT_TRUE(dialog.isVisible());
}

// The main dialog opens in the middle of the screen's work area, the About box over it.
TEST_F(MainDialogTest, BothDialogsOpenCentred) {
    Show("");
    auto centreOffset = [](const QRect& window, const QRect& on) { return window.center() - on.center(); };
    const QPoint mainOffset = centreOffset(dialog.frameGeometry(), dialog.screen()->availableGeometry());
    EXPECT_LE(mainOffset.manhattanLength(), 2) << mainOffset.x() << "," << mainOffset.y();
    QPoint aboutOffset(1000, 1000);
    QTimer::singleShot(0, [&] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            aboutOffset = centreOffset(about->frameGeometry(), dialog.frameGeometry());
            about->accept();
        }
    });
    dialog.OnSysCommand(kAboutCommand);
    EXPECT_LE(aboutOffset.manhattanLength(), 2) << aboutOffset.x() << "," << aboutOffset.y();
}

TEST_F(MainDialogTest, BatchConvertsTwoRealFilesWithTheChosenSkip) {
    Show("");
    using testing::GmlTile;
    using testing::TileSpec;
    using testing::Tuples;
    WriteFile(dir.File("a.xml"), GmlTile(TileSpec{}, Tuples({"10", "11", "12", "13", "14", "15"})));
    WriteFile(dir.File("b.old.xml"), GmlTile(TileSpec{}, Tuples({"20.5", "21", "22.25", "23", "24", "25"})));
    Select("coordinateList", "BL");
    Select("skipList", "1");
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Drop({dir.File("a.xml"), dir.File("b.old.xml")});
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_THAT(messages, IsEmpty());
    // skip 1 keeps columns 0 and 2 of row 0 in a 3 x 2 grid; the cell centres lie half a step
    // (0.5 degrees east, 0.5 south) from the north-west corner at 1 N, 0 E
    EXPECT_EQ(ReadFile(dir.File("a.csv")),
              "0.750000000000,0.250000000000,10.00\r\n0.750000000000,1.250000000000,12.00\r\n");
    EXPECT_EQ(ReadFile(dir.File("b.csv")),
              "0.750000000000,0.250000000000,20.50\r\n0.750000000000,1.250000000000,22.25\r\n");
}

TEST_F(MainDialogTest, BatchConvertsTwoRealFilesInTheChosenZone) {
    Show(
        "[coordinate]\n9=139,50,0, 36,0,0\n[constant]\n"
        "radius=6378137,6377397.155\nhenpei=298.257222101,299.152813\nm0=0.9999\n");
    // two cells on a row whose first centre is the Geospatial Information Authority of Japan's
    // worked example for zone IX on GRS80 (36 06' 13.58925" N, 140 05' 16.27815" E: x 11543.6883 m,
    // y 22916.2436 m); skip count 1 drops the second cell
    testing::TileSpec shape;
    shape.lower = "36.102774791666667 140.086855041666667";
    shape.upper = "36.104774791666667 140.090855041666667";
    shape.high = "1 0";
    const std::string tile = testing::GmlTile(shape, testing::Tuples({"31.5", "32"}));
    WriteFile(dir.File("first.xml"), tile);
    WriteFile(dir.File("second.xml"), tile);
    Select("coordinateList", "9");
    Select("skipList", "1");
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Drop({dir.File("first.xml"), dir.File("second.xml")});
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    EXPECT_THAT(messages, IsEmpty());
    for (const char* name : {"first.csv", "second.csv"}) {
        SCOPED_TRACE(name);
        const std::string csv = ReadFile(dir.File(name));
        ASSERT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1) << csv;
        const std::size_t comma = csv.find(',');
        const std::size_t comma2 = csv.find(',', comma + 1);
        EXPECT_NEAR(ParseLeadingDouble(csv.substr(0, comma)), 22916.2436, 0.001) << csv;  // within 1 mm
        EXPECT_NEAR(ParseLeadingDouble(csv.substr(comma + 1)), 11543.6883, 0.001) << csv;
        EXPECT_EQ(csv.substr(comma2 + 1), "31.50\r\n");
    }
}

// After 処理 the focus is back on 処理, also when the open dialog was cancelled, gave files or
// ended in a failure message: the next Return opens the open dialog again, never quits.
TEST_F(MainDialogTest, TheFocusStaysOnTheProcessButtonAfterABatchSoReturnNeverQuits) {
    Show("");
    WriteFile(dir.File("good.xml"), testing::TwoCellTile("1"));
    WriteFile(dir.File("bad.xml"), "not a tile\r\n");
    struct Case {
        const char* name;
        QStringList chosen;
    };
    const Case cases[] = {
        {"cancelled", {}},
        {"a good file", {QString::fromStdString(dir.File("good.xml"))}},
        {"a file that fails", {QString::fromStdString(dir.File("bad.xml"))}},
    };
    QPushButton* process = Child<QPushButton>("processButton");
    QApplication::setActiveWindow(&dialog);
    process->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int opened = 0;
        // a modal window of its own, as the real open dialog is, which takes the focus away
        dialog.SetFileChooser([&](QWidget* parent, const QString&) {
            ++opened;
            QDialog chooser(parent);
            QTimer::singleShot(0, &chooser, &QDialog::reject);
            chooser.exec();
            return c.chosen;
        });
        QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
        QTest::keyClick(&dialog, Qt::Key_Return);
        ASSERT_TRUE(finished.count() == 1 || finished.wait(kBatchTimeoutMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(dialog.focusWidget(), process)
            << (dialog.focusWidget() ? dialog.focusWidget()->objectName().toStdString() : "no focus");
        EXPECT_TRUE(dialog.isVisible());
    }
    // and Return once more is 処理 again
    int opened = 0;
    dialog.SetFileChooser([&](QWidget*, const QString&) {
        ++opened;
        return QStringList();
    });
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Return);
    ASSERT_TRUE(finished.count() == 1 || finished.wait(kBatchTimeoutMs));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(dialog.isVisible());
}

// A real GSI name made the label of the file in flight, and the one of a stop, wrap under the
// bar: both keep to the one line over it, the name shortened in its middle.
TEST_F(MainDialogTest, TheLabelsOfTheFileInFlightAndOfAStopKeepToTheLineOverTheBar) {
    Show("");
    // two real names, as a long download name may be, so that it wraps in any font
    const std::string name = "FG-GML-5339-45-10-DEM5A-20161001-FG-GML-5339-45-11-DEM5A-20161001";
    WriteFile(dir.File(name + ".xml"), testing::TwoCellTile("1"));
    QLabel* label = Child<QLabel>("messageLabel");
    QProgressBar* progress = Child<QProgressBar>("progressBar");
    const auto onOneLineOverTheBar = [&] {
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 1 << 20),
                                                               Qt::TextWordWrap, label->text());
        return label->y() + needed.height() <= progress->y();
    };
    gate.Close();
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Drop({dir.File(name + ".xml")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text().endsWith(QStringLiteral("20161001")); }, kBatchTimeoutMs))
        << label->text().toStdString();
    EXPECT_TRUE(onOneLineOverTheBar()) << label->text().toStdString();
    dialog.close();
    EXPECT_THAT(label->text().toStdString(), ::testing::StartsWith("stopping after "));
    EXPECT_THAT(label->text().toStdString(), ::testing::EndsWith("20161001"));
    EXPECT_TRUE(onOneLineOverTheBar()) << label->text().toStdString();
    gate.Open();
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
}

// A folder dropped, or given on the command line, converts the DEM files below it, as the
// command line does; its other files are left alone.
TEST_F(MainDialogTest, AFolderDroppedOrGivenConvertsTheDemFilesBelowIt) {
    struct Case {
        const char* name;
        bool atStart;
    };
    for (const Case c : {Case{"dropped", false}, Case{"given on the command line", true}}) {
        SCOPED_TRACE(c.name);
        TempDir files;
        QDir().mkpath(QString::fromStdString(files.File("ダウンロード/5339")));
        WriteFile(files.File("ダウンロード/a.xml"), testing::TwoCellTile("1"));
        WriteFile(files.File("ダウンロード/5339/b.xml"), testing::TwoCellTile("2"));
        WriteFile(files.File("ダウンロード/notes.txt"), "notes\n");
        Cquorlin2Dlg other;
        testing::FileGate told;
        other.SetSettingsPath(dir.File("none.ini"));
        other.SetMessagePresenter([](QWidget*, const QString&, const QString&) {});
        other.SetFileObserver(told.Observer());
        if (c.atStart) other.SetStartFiles({files.File("ダウンロード")});
        QSignalSpy finished(&other, &Cquorlin2Dlg::batchFinished);
        other.show();
        if (!c.atStart) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(files.File("ダウンロード")))});
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&other, &enter);
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&other, &drop);
        }
        ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
        EXPECT_EQ(finished[0][0].toInt(), 2);
        EXPECT_EQ(finished[0][1].toInt(), 0);
        EXPECT_EQ(ReadFile(files.File("ダウンロード/a.csv")), testing::TwoCellCsv("1.00"));
        EXPECT_EQ(ReadFile(files.File("ダウンロード/5339/b.csv")), testing::TwoCellCsv("2.00"));
        EXPECT_FALSE(testing::FileExists(files.File("ダウンロード/notes.csv")));
    }
}

// A batch that went well says so in the label, with no box to click: the files, their cells
// and where they went; one that converted nothing gives the instructions back.
TEST_F(MainDialogTest, ABatchThatWentWellSaysWhatItDidInTheLabel) {
    Show("");
    QDir().mkpath(QString::fromStdString(dir.File("a")));
    QDir().mkpath(QString::fromStdString(dir.File("b")));
    WriteFile(dir.File("a/one.xml"), testing::TwoCellTile("1"));
    WriteFile(dir.File("a/two.xml"), testing::TwoCellTile("2"));
    WriteFile(dir.File("b/three.xml"), testing::TwoCellTile("3"));
    QLabel* label = Child<QLabel>("messageLabel");
    const QString instructions = label->text();
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string text;
    };
    const Case cases[] = {
        {"one folder",
         {dir.File("a/one.xml"), dir.File("a/two.xml")},
         "2 files converted, 4 cells. Output: " + dir.File("a")},
        {"two folders",
         {dir.File("a/one.xml"), dir.File("b/three.xml")},
         "2 files converted, 4 cells, each beside its input."},
        {"one file", {dir.File("b/three.xml")}, "1 file converted, 2 cells. Output: " + dir.File("b")},
        {"nothing converted", {dir.File("missing.xml")}, instructions.toStdString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
        Drop(c.files);
        ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
        EXPECT_EQ(label->text().toStdString(), c.text);
    }
    EXPECT_EQ(messages.size(), 1u) << "only the missing file is a message";
}

// Sixty failures in one folder: the summary names the folder once, in its first line, and the
// files below it, so that more of them show; the details give the whole list the room of more
// than four lines.
TEST_F(MainDialogTest, TheFailureSummaryNamesTheFolderOnceAndItsDetailsHaveRoom) {
    Show("");
    Cquorlin2Dlg real;  // with the real message box, which the timer inspects and closes
    real.SetSettingsPath(dir.File("quorlin.ini"));
    real.show();
    const std::string folder = dir.File("基盤地図情報 ダウンロード/FG-GML-5339-45-DEM5A");
    std::vector<std::string> paths;
    for (int i = 0; i < 60; ++i) paths.push_back(folder + "/FG-GML-5339-45-" + std::to_string(10 + i) + "-DEM5A.xml");
    bool seen = false;
    QString text;
    int detailsLines = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (message == nullptr || seen) return;
        seen = true;
        text = message->text();
        if (auto* details = message->findChild<QTextEdit*>()) {
            detailsLines = details->height() / details->fontMetrics().lineSpacing();
        }
        message->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    QSignalSpy finished(&real, &Cquorlin2Dlg::batchFinished);
    real.RunBatch(paths);
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    ASSERT_TRUE(seen);
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 2);
    EXPECT_EQ(lines[0].toStdString(), "60 files in " + folder + " were not converted:");
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("FG-GML-5339-45-10-DEM5A.xml: "))) << lines[1].toStdString();
    EXPECT_EQ(text.count(QString::fromStdString(folder)), 1) << text.toStdString();
    EXPECT_GT(detailsLines, 4);
}

// The dropped-down zone list shows the region beside each zone and what "BL" is; the items,
// what the edit field shows and what the batch reads, stay the settings file's keys.
TEST_F(MainDialogTest, TheZoneListShowsTheRegionBesideEachZoneAndKeepsItsKeys) {
    Show(
        "[coordinate]\n1=129,30,0, 33,0,0\n9=139,50,0, 36,0,0\n[constant]\n"
        "radius=6378137,6377397.155\nhenpei=298.257222101,299.152813\nm0=0.9999\n");
    QComboBox* list = Child<QComboBox>("coordinateList");
    EXPECT_THAT(Items(list), ElementsAre("BL", "1", "9"));
    std::vector<std::string> shown;
    std::vector<std::string> tips;
    auto* delegate = qobject_cast<QStyledItemDelegate*>(list->view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    for (int i = 0; i < list->count(); ++i) {
        shown.push_back(delegate->displayText(list->itemText(i), QLocale()).toStdString());
        tips.push_back(list->itemData(i, Qt::ToolTipRole).toString().toStdString());
    }
    EXPECT_THAT(shown, ElementsAre("BL (緯度経度)", "1 (長崎県など)", "9 (東京都など)"));
    EXPECT_THAT(tips, ElementsAre("緯度経度（度）で出力します", "平面直角座標系 第1系（長崎県など）",
                                  "平面直角座標系 第9系（東京都など）"));
    // the open list is wide enough for what it shows
    const QFontMetrics metrics(list->view()->font());
    EXPECT_GE(list->view()->minimumWidth(), metrics.horizontalAdvance(QString::fromUtf8("9 (東京都など)")));
    Select("coordinateList", "9");
    EXPECT_EQ(list->currentText().toStdString(), "9");
    EXPECT_EQ(list->toolTip().toStdString(), "平面直角座標系 第9系（東京都など）");
    // and the batch reads zone 9 from it
    WriteFile(dir.File("t.xml"), testing::ExampleTile());
    QSignalSpy finished(&dialog, &Cquorlin2Dlg::batchFinished);
    Drop({dir.File("t.xml")});
    ASSERT_TRUE(finished.wait(kBatchTimeoutMs));
    ASSERT_TRUE(ConvertDemFile(dir.File("t.xml"), dir.File("zone9.csv"), dir.File("quorlin.ini"), 9, 0).ok());
    EXPECT_EQ(ReadFile(dir.File("t.csv")), ReadFile(dir.File("zone9.csv")));
}

}  // namespace
}  // namespace quorlin
