/*
 * Lays out the output dialog in dialog units, fills it from the current choices and turns what the
 * user enters back into an OutputChoices. The constructor places the widgets, sets their state and
 * only then connects the signals; EnableEdits keeps each edit field in step with its radio button.
 * The browse buttons ask the choosers handed in and write the answer into the fields, where it is
 * treated like typed text. m_choices holds the choices passed in until accept() has a valid
 * answer, so a cancelled dialog leaves them as they were.
 */
#include "app/output_dialog.h"

#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

#include "app/dialog_units.h"

namespace {

// Paths are kept as file-system bytes and shown as QString; this and ToNative must be used as a
// pair, or a path with non-ASCII characters may not come back as the same bytes.
QString FromNative(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

std::string ToNative(const QString& path) { return QFile::encodeName(path).toStdString(); }

// the width of a radio button's indicator and its gap to the text, in dialog units
constexpr int kRadioIndicator = 12;

// Returns the widget with its own type, so creating, naming, placing and storing it fit in one
// expression. The object name lets a widget be found with findChild, and x, y, width and height
// are dialog units, not pixels.
template <typename T>
T* Place(T* widget, const char* name, const quorlin::DialogBaseUnits& units, int x, int y, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(quorlin::DialogUnitsToPixels(units, x, y, width, height));
    return widget;
}

}  // namespace

COutputDlg::COutputDlg(const quorlin::OutputChoices& current, QWidget* parent, FolderChooser chooseFolder,
                       SaveFileChooser chooseFile, MessagePresenter presenter)
    : QDialog(parent),
      m_choices(current),
      m_chooseFolder(std::move(chooseFolder)),
      m_chooseFile(std::move(chooseFile)),
      m_presenter(std::move(presenter)) {
    using namespace quorlin;
    setObjectName(QStringLiteral("outputDialog"));
    setWindowTitle(QString::fromUtf8(kOutputDialogCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Must come before the units are worked out, as they are measured from font(), and before the
    // children are made, which inherit it.
    setFont(DialogFont());
    // Each entry gives a text and the room it has below, so a width or height changed in a Place
    // call has to be changed here too. A radio button's text has its width less the indicator: 200
    // - 12 = 188, and 88 - 12 = 76 for the fill button.
    const DialogBaseUnits units = FitTexts(BaseUnitsOf(font()), font(),
                                           {{QString::fromUtf8(kOutputPlaceGroupText), 200, 8, false},
                                            {QString::fromUtf8(kBesideInputsText), 200 - kRadioIndicator, 10, false},
                                            {QString::fromUtf8(kChosenFolderText), 200 - kRadioIndicator, 10, false},
                                            {QString::fromUtf8(kMergedFileText), 200 - kRadioIndicator, 10, false},
                                            {QString::fromUtf8(kNoDataGroupText), 200, 8, false},
                                            {QString::fromUtf8(kLeaveOutText), 200 - kRadioIndicator, 10, false},
                                            {QString::fromUtf8(kFillText), 88 - kRadioIndicator, 10, false},
                                            {QString::fromUtf8(kFillExampleText), 64, 8, false}});
    // The size leaves a margin of 7 units at the right and the bottom: the cancel button ends at
    // 173 + 50 = 223 of 230 and at 145 + 14 = 159 of 166.
    setFixedSize(DialogUnitsToPixels(units, 0, 0, 230, 166).size());

    // in the template's tab order
    Place(new QGroupBox(QString::fromUtf8(kOutputPlaceGroupText), this), "placeGroup", units, 7, 4, 216, 88);
    // The radio buttons and fields are children of the dialog, not of the group box, so their
    // positions count from the dialog's corner. The box is made before them and so lies beneath
    // them; made later, it would cover them and take their clicks.
    m_beside = Place(new QRadioButton(QString::fromUtf8(kBesideInputsText), this), "besideInputsButton", units, 14, 16,
                     200, 10);
    m_folder =
        Place(new QRadioButton(QString::fromUtf8(kChosenFolderText), this), "folderButton", units, 14, 30, 200, 10);
    m_folderEdit = Place(new QLineEdit(this), "folderEdit", units, 26, 42, 150, 13);
    m_folderBrowse =
        Place(new QPushButton(QString::fromUtf8(kBrowseText), this), "folderBrowseButton", units, 180, 42, 36, 13);
    m_merge = Place(new QRadioButton(QString::fromUtf8(kMergedFileText), this), "mergeButton", units, 14, 60, 200, 10);
    m_mergeEdit = Place(new QLineEdit(this), "mergeEdit", units, 26, 72, 150, 13);
    m_mergeBrowse =
        Place(new QPushButton(QString::fromUtf8(kBrowseText), this), "mergeBrowseButton", units, 180, 72, 36, 13);
    Place(new QGroupBox(QString::fromUtf8(kNoDataGroupText), this), "noDataGroup", units, 7, 97, 216, 42);
    m_leaveOut =
        Place(new QRadioButton(QString::fromUtf8(kLeaveOutText), this), "leaveOutButton", units, 14, 109, 200, 10);
    m_fill = Place(new QRadioButton(QString::fromUtf8(kFillText), this), "fillButton", units, 14, 123, 88, 10);
    m_fillEdit = Place(new QLineEdit(this), "fillEdit", units, 104, 122, 44, 13);
    auto* example = Place(new QLabel(QString::fromUtf8(kFillExampleText), this), "fillExample", units, 152, 124, 64, 8);
    example->setTextFormat(Qt::PlainText);
    auto* ok = Place(new QPushButton(QString::fromUtf8(kOutputOkText), this), "outputOk", units, 119, 145, 50, 14);
    // Makes Enter in an edit field press OK; without a default button, Qt would pick an
    // auto-default one by tab order, which could be a browse button.
    ok->setDefault(true);
    auto* cancel =
        Place(new QPushButton(QString::fromUtf8(kOutputCancelText), this), "outputCancel", units, 173, 145, 50, 14);

    // All five radio buttons share one parent, and Qt makes such siblings exclusive together. The
    // two groups keep the place and the treatment of empty cells apart; without them, choosing a
    // fill would clear the chosen place.
    auto* places = new QButtonGroup(this);
    for (QRadioButton* b : {m_beside, m_folder, m_merge}) places->addButton(b);
    auto* cells = new QButtonGroup(this);
    for (QRadioButton* b : {m_leaveOut, m_fill}) cells->addButton(b);

    const OutputPlace place = PlaceOf(current);
    (place == OutputPlace::Folder ? m_folder : place == OutputPlace::MergedFile ? m_merge : m_beside)->setChecked(true);
    m_folderEdit->setText(FromNative(current.folder));
    m_mergeEdit->setText(FromNative(current.merge));
    (current.fill ? m_fill : m_leaveOut)->setChecked(true);
    m_fillEdit->setText(current.fill ? QString::fromStdString(FillValueText(*current.fill)) : QString());
    // Called by hand because the toggled signals are not connected yet, so the setChecked calls
    // above have not reached EnableEdits.
    EnableEdits();

    // A change of choice toggles two buttons, the one set and the one cleared, so EnableEdits may
    // run twice; it works from the buttons' present state and can be repeated freely.
    for (QRadioButton* b : {m_beside, m_folder, m_merge, m_leaveOut, m_fill}) {
        connect(b, &QRadioButton::toggled, this, &COutputDlg::EnableEdits);
    }
    connect(m_folderBrowse, &QPushButton::clicked, this, &COutputDlg::BrowseFolder);
    connect(m_mergeBrowse, &QPushButton::clicked, this, &COutputDlg::BrowseFile);
    connect(ok, &QPushButton::clicked, this, &COutputDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &COutputDlg::reject);
}

COutputDlg::~COutputDlg() = default;

void COutputDlg::EnableEdits() {
    // A disabled field keeps its text, so going to another place and back loses nothing typed.
    m_folderEdit->setEnabled(m_folder->isChecked());
    m_folderBrowse->setEnabled(m_folder->isChecked());
    m_mergeEdit->setEnabled(m_merge->isChecked());
    m_mergeBrowse->setEnabled(m_merge->isChecked());
    m_fillEdit->setEnabled(m_fill->isChecked());
}

void COutputDlg::BrowseFolder() {
    if (!m_chooseFolder) return;
    const QString chosen = m_chooseFolder(this, m_folderEdit->text());
    // An empty answer means nothing was chosen and leaves the field's text alone.
    if (!chosen.isEmpty()) m_folderEdit->setText(chosen);
}

void COutputDlg::BrowseFile() {
    if (!m_chooseFile) return;
    // The format comes from the choices the dialog was opened with, since it can't be changed
    // here. MBTiles is tested before the raster case, so it gets its own filter whether or not it
    // counts as a raster format.
    const bool raster = quorlin::IsRasterFormat(m_choices.format);
    const QString filter = m_choices.format == quorlin::OutputFormat::MBTiles ? QStringLiteral("MBTiles (*.mbtiles)")
                           : raster                                           ? QStringLiteral("GeoTIFF (*.tif *.tiff)")
                                                                              : QStringLiteral("CSV (*.csv)");
    const QString chosen = m_chooseFile(this, m_mergeEdit->text(), filter);
    if (!chosen.isEmpty()) m_mergeEdit->setText(chosen);
}

void COutputDlg::accept() {
    quorlin::OutputDialogAnswer answer;
    answer.place = m_folder->isChecked()  ? quorlin::OutputPlace::Folder
                   : m_merge->isChecked() ? quorlin::OutputPlace::MergedFile
                                          : quorlin::OutputPlace::BesideInputs;
    // The fields of places not chosen are handed over too; ChoicesFromAnswer passes over them, so
    // leftover text there can't block OK.
    answer.folderText = ToNative(m_folderEdit->text());
    answer.mergeText = ToNative(m_mergeEdit->text());
    answer.fill = m_fill->isChecked();
    answer.fillText = m_fillEdit->text().toStdString();
    // m_choices lends its format to the new choices and is not altered by the check.
    const quorlin::Result<quorlin::OutputChoices> choices = quorlin::ChoicesFromAnswer(m_choices, answer);
    if (!choices.ok()) {
        if (m_presenter) m_presenter(this, QString::fromStdString(choices.reason()));
        // the field that needs mending takes the focus
        QLineEdit* field = answer.fill && !quorlin::FillValueFromText(answer.fillText).ok() ? m_fillEdit
                           : answer.place == quorlin::OutputPlace::Folder                   ? m_folderEdit
                                                                                            : m_mergeEdit;
        field->setFocus();
        field->selectAll();
        // Returning without QDialog::accept() keeps the dialog open with everything typed still in
        // it, and m_choices untouched.
        return;
    }
    // Stored before QDialog::accept() ends the dialog, so the new choices are in place by the time
    // accepted() is emitted or exec() returns.
    m_choices = choices.value();
    QDialog::accept();
}
