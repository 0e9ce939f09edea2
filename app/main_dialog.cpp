#include "app/main_dialog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <utility>

#include "app/about_dialog.h"
#include "app/dialog_units.h"
#include "app/output_settings.h"
#include "common/executable_path.h"

namespace {

QString FromNative(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

std::string ToNative(const QString& path) { return QFile::encodeName(path).toStdString(); }

// An editable drop-down list whose items keep the order they were added in; `droppedHeight`
// is the template's height of the list when it is open.
QComboBox* MakeList(QWidget* parent, const QString& name, const quorlin::DialogBaseUnits& units, int x, int y,
                    int width, int droppedHeight) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(true);
    // typed text never becomes an item; only a selected item is ever read
    list->setInsertPolicy(QComboBox::NoInsert);
    const QRect box = quorlin::DialogUnitsToPixels(units, x, y, width, droppedHeight);
    const int editHeight = list->sizeHint().height();
    list->setGeometry(box.x(), box.y(), box.width(), editHeight);
    const int itemHeight = QFontMetrics(list->font()).height();
    list->setMaxVisibleItems(std::max(1, (box.height() - editHeight) / std::max(1, itemHeight)));
    return list;
}

QLabel* MakeText(QWidget* parent, const QString& name, const char* text, const quorlin::DialogBaseUnits& units, int x,
                 int y, int width, int height) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(quorlin::DialogUnitsToPixels(units, x, y, width, height));
    return label;
}

// The dropped-down coordinate-system list: each zone with its region beside it, "BL" with what
// it is; the items themselves, which the edit field shows and the batch reads, stay the keys.
class CoordinateItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override {
        return QString::fromStdString(quorlin::CoordinateItemShown(value.toString().toStdString()));
    }
};

QStringList OpenFilesDialog(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, QString(), QString(), filter);
}

// The failure summary cut to what a message box over `over` can show on its screen, wrapped
// as the box wraps it: at half the screen's width, at most 500 pixels, less its icon and margins.
std::string SummaryThatFits(const quorlin::BatchReport& report, const QWidget* over) {
    const QRect area = over->screen()->availableGeometry();
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    const int wrapWidth = std::max(100, std::min(area.width() / 2, 500) - 100);
    return quorlin::FailureSummaryThatFits(report, area.height(), [&](const std::string& text) {
        return metrics.boundingRect(QRect(0, 0, wrapWidth, 1 << 20), Qt::TextWordWrap, FromNative(text)).height();
    });
}

QString ChooseFolder(QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QString::fromUtf8(quorlin::kChooseFolderCaption), start);
}

QString ChooseMergeFile(QWidget* parent, const QString& start, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, QString::fromUtf8(quorlin::kChooseMergedFileCaption), start, filter);
}

void WarningBox(QWidget* parent, const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(quorlin::kMainDialogCaption), text, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
        // Qt gives the whole list about four lines: fifteen, within a quarter of the screen, as
        // the summary over it takes up to half
        if (auto* list = box.findChild<QTextEdit*>()) {
            const int lines = 15 * list->fontMetrics().lineSpacing() + 2 * list->frameWidth();
            const int quarter = parent != nullptr ? parent->screen()->availableGeometry().height() / 4 : lines;
            list->setFixedHeight(std::max(list->height(), std::min(lines, quarter)));
        }
    }
    box.exec();
}

}  // namespace

Cquorlin2Dlg::Cquorlin2Dlg(QWidget* parent)
    : QDialog(parent),
      m_hIcon(QStringLiteral(":/quorlin2.png")),
      m_fileChooser(OpenFilesDialog),
      m_messagePresenter(WarningBox),
      m_folderChooser(ChooseFolder),
      m_mergeFileChooser(ChooseMergeFile) {
    setObjectName(QStringLiteral("mainDialog"));
    setWindowTitle(QString::fromUtf8(quorlin::kMainDialogCaption));
    setWindowIcon(m_hIcon);
    // caption and close box only: no minimise, maximise or help button
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAcceptDrops(true);
    setFont(quorlin::DialogFont());
    m_units = quorlin::FitTexts(quorlin::BaseUnitsOf(font()), font(),
                                {{QString::fromUtf8(quorlin::kInstructionText), 136, 21, true},
                                 {QString::fromUtf8(quorlin::kSkipLabelText), 31, 8, false},
                                 {QString::fromUtf8(quorlin::kCoordinateLabelText), 25, 8, false},
                                 {QString::fromUtf8(quorlin::kOutputFormatLabelText), 31, 8, false}});
    const quorlin::DialogBaseUnits& units = m_units;
    // the template's 151 x 67, and the output row under the lists, which moves the buttons down
    setFixedSize(quorlin::DialogUnitsToPixels(units, 0, 0, 151, 84).size());

    // created in the template's tab order
    m_btnProcess = new QPushButton(QString::fromUtf8(quorlin::kProcessButtonText), this);
    m_btnProcess->setObjectName(QStringLiteral("processButton"));
    m_btnProcess->setDefault(true);
    m_btnProcess->setGeometry(quorlin::DialogUnitsToPixels(units, 65, 65, 38, 16));

    m_btnExit = new QPushButton(QString::fromUtf8(quorlin::kExitButtonText), this);
    m_btnExit->setObjectName(QStringLiteral("exitButton"));
    m_btnExit->setGeometry(quorlin::DialogUnitsToPixels(units, 104, 65, 39, 16));

    m_cmbCoordinate = MakeList(this, QStringLiteral("coordinateList"), units, 35, 31, 32, 72);
    m_stcMessage = MakeText(this, QStringLiteral("messageLabel"), quorlin::kInstructionText, units, 8, 9, 136, 21);
    m_stcMessage->setWordWrap(true);
    // over the label's last line, which stays empty while the label names one file
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setGeometry(quorlin::DialogUnitsToPixels(units, 8, 21, 136, 9));
    // the bar counts bytes; its text counts files
    m_progress->setTextVisible(true);
    m_progress->hide();
    m_cmbSkip = MakeList(this, QStringLiteral("skipList"), units, 115, 31, 29, 77);
    MakeText(this, QStringLiteral("skipLabel"), quorlin::kSkipLabelText, units, 81, 33, 31, 8);
    MakeText(this, QStringLiteral("coordinateLabel"), quorlin::kCoordinateLabelText, units, 9, 33, 25, 8);

    // the output row, after the template's controls in the tab order
    MakeText(this, QStringLiteral("formatLabel"), quorlin::kOutputFormatLabelText, units, 9, 50, 31, 8);
    m_cmbFormat = new QComboBox(this);
    m_cmbFormat->setObjectName(QStringLiteral("formatList"));
    for (const quorlin::OutputFormatItem& item : quorlin::kOutputFormatItems) {
        m_cmbFormat->addItem(QString::fromUtf8(item.shown));
    }
    const QRect formatBox = quorlin::DialogUnitsToPixels(units, 41, 48, 50, 40);
    m_cmbFormat->setGeometry(formatBox.x(), formatBox.y(), formatBox.width(), m_cmbFormat->sizeHint().height());
    m_btnOutput = new QPushButton(QString::fromUtf8(quorlin::kOutputPlaceButtonText), this);
    m_btnOutput->setObjectName(QStringLiteral("outputButton"));
    m_btnOutput->setGeometry(quorlin::DialogUnitsToPixels(units, 104, 47, 40, 14));
    m_outputChoices = quorlin::LoadOutputChoices(quorlin::OutputSettingsPath());
    ShowOutputChoices();
    connect(m_cmbFormat, &QComboBox::activated, this, &Cquorlin2Dlg::OnFormatChosen);
    connect(m_btnOutput, &QPushButton::clicked, this, &Cquorlin2Dlg::OnOutputButton);

    connect(m_btnProcess, &QPushButton::clicked, this, &Cquorlin2Dlg::OnProcessButton);
    connect(m_btnExit, &QPushButton::clicked, this, &Cquorlin2Dlg::reject);

    // the window system offers no menu of ours in the title bar, so the About item lives in
    // the dialog's context menu
    m_systemMenu = new QMenu(this);
    m_systemMenu->setObjectName(QStringLiteral("systemMenu"));
    QAction* about = m_systemMenu->addAction(QString::fromUtf8(quorlin::kAboutMenuText));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setData(quorlin::kAboutCommand);
    connect(about, &QAction::triggered, this, [this, about] { OnSysCommand(about->data().toUInt()); });
}

Cquorlin2Dlg::~Cquorlin2Dlg() {
    // the worker's last messages to this dialog are dropped with it
    m_batch.RequestStop();
    static_cast<void>(m_batch.Finish());
}

void Cquorlin2Dlg::SetFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }

void Cquorlin2Dlg::SetMessagePresenter(MessagePresenter presenter) { m_messagePresenter = std::move(presenter); }

void Cquorlin2Dlg::SetFileObserver(quorlin::BatchFileStarted observer) { m_fileObserver = std::move(observer); }

void Cquorlin2Dlg::SetSettingsPath(std::string path) { m_settingsPathOverride = std::move(path); }

void Cquorlin2Dlg::SetStartFiles(std::vector<std::string> paths) { m_startFiles = std::move(paths); }

void Cquorlin2Dlg::SetFolderChooser(COutputDlg::FolderChooser chooser) { m_folderChooser = std::move(chooser); }

void Cquorlin2Dlg::SetMergeFileChooser(COutputDlg::SaveFileChooser chooser) { m_mergeFileChooser = std::move(chooser); }

void Cquorlin2Dlg::OnFormatChosen(int index) {
    if (m_batch.Running() || index < 0 || index >= static_cast<int>(std::size(quorlin::kOutputFormatItems))) return;
    quorlin::OutputChoices choices = m_outputChoices;
    choices.format = quorlin::kOutputFormatItems[index].format;
    choices.merge = quorlin::MergePathForFormat(choices.merge, choices.format);
    SetOutputChoices(choices);
}

void Cquorlin2Dlg::OnOutputButton() {
    if (m_batch.Running()) return;
    COutputDlg output(m_outputChoices, this, m_folderChooser, m_mergeFileChooser,
                      [this](QWidget*, const QString& text) { ShowMessage(text); });
    if (output.exec() == QDialog::Accepted) SetOutputChoices(output.Choices());
}

void Cquorlin2Dlg::SetOutputChoices(const quorlin::OutputChoices& choices) {
    m_outputChoices = choices;
    ShowOutputChoices();
    const quorlin::Status kept = quorlin::SaveOutputChoices(quorlin::OutputSettingsPath(), m_outputChoices);
    if (!kept.ok()) ShowMessage(FromNative(kept.reason()));
}

void Cquorlin2Dlg::ShowOutputChoices() {
    m_cmbFormat->setCurrentIndex(static_cast<int>(quorlin::OutputFormatIndex(m_outputChoices.format)));
    const std::string text = quorlin::InstructionLabelText(m_outputChoices, LabelFitsItsBox());
    m_stcMessage->setText(FromNative(text));
    // the whole path where the label had to shorten it
    const std::string whole = quorlin::InstructionLabelText(m_outputChoices);
    m_stcMessage->setToolTip(whole == text ? QString() : FromNative(whole));
}

void Cquorlin2Dlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OnShowWindow();
}

void Cquorlin2Dlg::OnShowWindow() {
    if (m_listsFilled) return;
    const std::string path = m_settingsPathOverride ? *m_settingsPathOverride : quorlin::DefaultSettingsPath();
    // without the program's own location there is no settings file, and the lists stay empty
    if (path.empty()) return;
    m_listsFilled = true;
    m_szIniPath = path;
    for (const std::string& item : quorlin::CoordinateListItems(m_szIniPath)) {
        m_cmbCoordinate->addItem(QString::fromStdString(item));
    }
    m_cmbCoordinate->setCurrentIndex(quorlin::kInitialListSelection);
    ShowCoordinateRegions();
    for (const std::string& item : quorlin::SkipListItems()) {
        m_cmbSkip->addItem(QString::fromStdString(item));
    }
    m_cmbSkip->setCurrentIndex(quorlin::kInitialListSelection);
    // said once, at start: without the file only "BL" is offered, and the user should know why
    const std::string problem = quorlin::SettingsProblemMessage(m_szIniPath);
    if (!problem.empty()) ShowMessage(FromNative(problem));
    // once the dialog is on the screen, so that the batch shows its progress in it
    if (!m_startFiles.empty()) {
        QMetaObject::invokeMethod(
            this, [this] { OnFilesGiven(std::exchange(m_startFiles, {})); }, Qt::QueuedConnection);
    }
}

void Cquorlin2Dlg::OnSysCommand(unsigned id) {
    if (m_batch.Running() || !quorlin::IsAboutCommand(id)) return;
    CAboutDlg about(this);
    about.exec();
}

void Cquorlin2Dlg::contextMenuEvent(QContextMenuEvent* event) {
    if (m_batch.Running()) return;
    m_systemMenu->exec(event->globalPos());
}

void Cquorlin2Dlg::SelectInputFiles(const QString& filter, std::vector<std::string>& paths) {
    if (!m_fileChooser) return;
    for (const QString& path : m_fileChooser(this, filter)) paths.push_back(ToNative(path));
}

void Cquorlin2Dlg::OnProcessButton() {
    if (m_batch.Running()) return;
    // a typed text that names no item is told before the user spends time choosing files
    if (!OptionsFor({})) return;
    // the batch gives the focus back to 処理 whatever the open dialog did with it, so that the
    // next Return is 処理 again, never 終了
    m_focusBeforeBatch = m_btnProcess;
    std::vector<std::string> paths;
    SelectInputFiles(QString::fromUtf8(quorlin::kOpenFilterArchiveDescription) + QStringLiteral(";;") +
                         QString::fromUtf8(quorlin::kOpenFilterDescription) + QStringLiteral(";;") +
                         QString::fromUtf8(quorlin::kOpenFilterAllDescription),
                     paths);
    RunBatch(paths);
}

void Cquorlin2Dlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_batch.Running() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Cquorlin2Dlg::dragMoveEvent(QDragMoveEvent* event) {
    if (!m_batch.Running() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Cquorlin2Dlg::dropEvent(QDropEvent* event) {
    if (m_batch.Running()) return;
    OnDropFiles(event->mimeData());
    event->acceptProposedAction();
}

void Cquorlin2Dlg::OnDropFiles(const QMimeData* drop) {
    if (m_batch.Running() || drop == nullptr) return;
    std::vector<std::string> paths;
    for (const QUrl& url : drop->urls()) {
        if (url.isLocalFile()) paths.push_back(ToNative(url.toLocalFile()));
    }
    OnFilesGiven(std::move(paths));
}

void Cquorlin2Dlg::OnFilesGiven(std::vector<std::string> paths) {
    if (m_batch.Running()) return;
    paths = quorlin::KeepDroppedPaths(std::move(paths));
    if (!paths.empty()) RunBatch(paths);
}

quorlin::ListInput Cquorlin2Dlg::InputOf(const QComboBox* list) {
    quorlin::ListInput input;
    input.editText = list->currentText().toStdString();
    for (int i = 0; i < list->count(); ++i) input.items.push_back(list->itemText(i).toStdString());
    return input;
}

std::optional<quorlin::BatchChoices> Cquorlin2Dlg::ChoicesFromLists() {
    const quorlin::Result<quorlin::ListChoices> choices =
        quorlin::ChoicesFromLists(InputOf(m_cmbCoordinate), InputOf(m_cmbSkip));
    if (!choices.ok()) {
        ShowMessage(QString::fromStdString(choices.reason()));
        return std::nullopt;
    }
    m_cmbCoordinate->setCurrentIndex(static_cast<int>(choices->coordinateIndex));
    m_cmbSkip->setCurrentIndex(static_cast<int>(choices->skipIndex));
    return choices->choices;
}

std::optional<quorlin::BatchOptions> Cquorlin2Dlg::OptionsFor(const std::vector<std::string>& paths) {
    const std::optional<quorlin::BatchChoices> choices = ChoicesFromLists();
    if (!choices) return std::nullopt;
    quorlin::Result<quorlin::BatchOptions> options =
        quorlin::BatchOptionsFor(paths, m_szIniPath, choices->zone, choices->skipCount, m_outputChoices);
    if (!options.ok()) {
        ShowMessage(QString::fromStdString(options.reason()));
        return std::nullopt;
    }
    return std::move(options.value());
}

void Cquorlin2Dlg::RunBatch(const std::vector<std::string>& paths) {
    if (m_batch.Running()) return;
    std::optional<quorlin::BatchOptions> options = OptionsFor(paths);
    if (!options) {
        m_focusBeforeBatch = nullptr;
        return;
    }

    // the worker shares nothing with the dialog: it answers through queued calls, which Qt
    // runs on this dialog's thread and drops if the dialog is gone
    quorlin::DialogBatch::Events events;
    events.fileStarted = [this, observer = m_fileObserver](const quorlin::BatchFile& file, std::size_t index,
                                                           std::size_t count) {
        const std::string label = file.label;
        QMetaObject::invokeMethod(
            this,
            [this, label] {
                m_currentLabel = label;
                ShowCurrentLabel();
            },
            Qt::QueuedConnection);
        // after the label is on its way, so that a worker held here shows its file
        if (observer) observer(file, index, count);
    };
    events.progressed = [this] {
        QMetaObject::invokeMethod(
            this, [this] { OnBatchProgress(); }, Qt::QueuedConnection);
    };
    events.ended = [this] {
        QMetaObject::invokeMethod(
            this, [this] { OnBatchFinished(); }, Qt::QueuedConnection);
    };
    if (quorlin::Status started = m_batch.Start(std::move(*options), std::move(events)); !started.ok()) {
        m_focusBeforeBatch = nullptr;
        ShowMessage(QString::fromStdString(started.reason()));
        return;
    }
    m_closeAfterBatch = false;
    m_currentLabel.clear();
    SetInputsEnabled(false);
    quorlin::BatchProgress none;
    none.fileCount = paths.size();
    ShowProgress(none);
    m_progress->show();
}

void Cquorlin2Dlg::OnBatchProgress() {
    if (!m_batch.Running()) return;
    ShowProgress(m_batch.TakeProgress());
}

void Cquorlin2Dlg::ShowProgress(const quorlin::BatchProgress& progress) {
    m_progress->setRange(0, quorlin::kProgressBarSteps);
    // the bytes of a batch only grow, but a queued call may come late
    m_progress->setValue(std::max(m_progress->value(), quorlin::ProgressBarPosition(progress)));
    m_progress->setFormat(QString::fromStdString(quorlin::ProgressBarText(progress)));
}

void Cquorlin2Dlg::ShowCurrentLabel() {
    if (m_currentLabel.empty()) return;
    // the file in flight is still named, so the user knows what is being waited for, on the
    // label's line over the bar
    const quorlin::LabelFits fits = LabelFitsOverTheBar();
    m_stcMessage->setText(FromNative(m_batch.StopRequested() ? quorlin::StoppingLabel(m_currentLabel, fits)
                                                             : quorlin::CurrentFileLabel(m_currentLabel, fits)));
}

quorlin::LabelFits Cquorlin2Dlg::LabelFitsOverTheBar() const {
    const int width = m_stcMessage->contentsRect().width();
    const int height = m_progress->y() - m_stcMessage->y();
    return [metrics = m_stcMessage->fontMetrics(), width, height](const std::string& text) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, FromNative(text));
        return needed.width() <= width && needed.height() <= height;
    };
}

quorlin::LabelFits Cquorlin2Dlg::LabelFitsItsBox() const {
    const QRect room = m_stcMessage->contentsRect();
    return [metrics = m_stcMessage->fontMetrics(), room](const std::string& text) {
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, FromNative(text));
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
}

void Cquorlin2Dlg::ShowCoordinateRegions() {
    m_cmbCoordinate->setItemDelegate(new CoordinateItemDelegate(m_cmbCoordinate));
    const QFontMetrics metrics(m_cmbCoordinate->view()->font());
    int widest = 0;
    for (int i = 0; i < m_cmbCoordinate->count(); ++i) {
        const std::string item = m_cmbCoordinate->itemText(i).toStdString();
        m_cmbCoordinate->setItemData(i, FromNative(quorlin::CoordinateItemTip(item)), Qt::ToolTipRole);
        widest = std::max(widest, metrics.horizontalAdvance(FromNative(quorlin::CoordinateItemShown(item))));
    }
    // room for the regions, a scroll bar and the item's margins
    const int scrollBar = m_cmbCoordinate->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_cmbCoordinate->view()->setMinimumWidth(widest + scrollBar + 4 * metrics.averageCharWidth());
    const auto showTip = [this](const QString& text) {
        m_cmbCoordinate->setToolTip(FromNative(quorlin::CoordinateItemTip(text.toStdString())));
    };
    connect(m_cmbCoordinate, &QComboBox::currentTextChanged, this, showTip);
    showTip(m_cmbCoordinate->currentText());
}

void Cquorlin2Dlg::OnBatchFinished() {
    if (!m_batch.Running()) return;
    const quorlin::BatchReport report = m_batch.Finish();
    m_progress->hide();
    m_progress->reset();
    SetInputsEnabled(true);
    // what was done, where no click is needed; the instructions again when nothing was
    const std::string done = quorlin::BatchDoneText(report, LabelFitsItsBox());
    if (done.empty()) {
        ShowOutputChoices();
    } else {
        m_stcMessage->setText(FromNative(done));
        const std::string whole = quorlin::BatchDoneText(report);
        m_stcMessage->setToolTip(whole == done ? QString() : FromNative(whole));
    }
    const std::string summary = SummaryThatFits(report, this);
    if (!summary.empty()) {
        const std::string whole = quorlin::FailureSummaryText(report);
        ShowMessage(FromNative(summary), whole == summary ? QString() : FromNative(whole));
    }
    emit batchFinished(static_cast<int>(report.fileCount), static_cast<int>(report.failures.size()));
    if (m_closeAfterBatch) QDialog::reject();
}

void Cquorlin2Dlg::SetInputsEnabled(bool enabled) {
    // the dialog's own focus, also while another window is active
    if (!enabled && !m_focusBeforeBatch) m_focusBeforeBatch = focusWidget();
    m_btnProcess->setEnabled(enabled);
    // "終了" stays: during a batch it asks the batch to stop, and the dialog closes after it
    m_cmbCoordinate->setEnabled(enabled);
    m_cmbSkip->setEnabled(enabled);
    m_cmbFormat->setEnabled(enabled);
    m_btnOutput->setEnabled(enabled);
    setAcceptDrops(enabled);
    if (enabled && m_focusBeforeBatch) {
        m_focusBeforeBatch->setFocus();
        m_focusBeforeBatch = nullptr;
    }
}

void Cquorlin2Dlg::ShowMessage(const QString& text, const QString& details) {
    if (m_messagePresenter) m_messagePresenter(this, text, details);
}

void Cquorlin2Dlg::reject() {
    if (m_batch.Running()) {
        RequestClose();
        return;
    }
    QDialog::reject();
}

void Cquorlin2Dlg::closeEvent(QCloseEvent* event) {
    if (m_batch.Running()) {
        event->ignore();
        RequestClose();
        return;
    }
    QDialog::closeEvent(event);
}

void Cquorlin2Dlg::RequestClose() {
    // the file in flight is finished, so no CSV is left half written; then the dialog closes
    m_closeAfterBatch = true;
    m_batch.RequestStop();
    ShowCurrentLabel();
}
