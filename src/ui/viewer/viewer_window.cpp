// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/viewer/viewer_window.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "engine/recorded/read_error_text.h"
#include "engine/recorded/recorded_file_probe.h"
#include "engine/recorded/recorded_file_set.h"
#include "engine/text/format_value.h"
#include "ui/chart/chart_view.h"
#include "ui/viewer/column_layout_dialog.h"
#include "ui/viewer/recorded_chart.h"
#include "ui/viewer/viewer_choices.h"

namespace voltrix {
namespace {

// Decimals of each quantity's value in the cursor readout.
constexpr int kReadoutDecimals = 3;

// Passing through UTF-16 keeps characters of file names that the local 8-bit encoding lacks.
std::filesystem::path toPath(const QString& name) {
    return std::filesystem::path(name.toStdU16String());
}

// The same translated title is used for the check boxes and the readout, so the two always match.
QString quantityTitle(std::size_t quantity) {
    return QCoreApplication::translate("Chart",
                                       chartSeriesTitle(static_cast<int>(quantity)).toUtf8());
}

}  // namespace

ViewerWindow::ViewerWindow(const RecordedLayout& storedLayout, const QString& choicesPath,
                           QWidget* parent)
    : QMainWindow(parent),
      choicesPath_(choicesPath),
      storedLayout_(storedLayout),
      layout_(storedLayout),
      progressQueued_(std::make_shared<std::atomic<bool>>(false)) {
    setObjectName(QStringLiteral("ViewerWindow"));
    setWindowTitle(QStringLiteral("VOLTRIX - View"));
    resize(1280, 800);
    // Single-shot: after throttled progress, one later call shows what came meanwhile.
    progressTimer_ = new QTimer(this);
    progressTimer_->setSingleShot(true);
    connect(progressTimer_, &QTimer::timeout, this, [this] { progressArrived(); });

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    auto* ticks = new QGridLayout;
    // Four boxes per row. With fourteen quantities the last row holds two, leaving column 2 of row
    // 3 free for the outputs' box.
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        auto* box = new QCheckBox(quantityTitle(q), central);
        box->setObjectName(QStringLiteral("viewer_quantity_%1").arg(q + 1));
        box->setChecked(true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, chartSeriesColour(static_cast<int>(q)).darker(130));
        box->setPalette(palette);
        ticks->addWidget(box, static_cast<int>(q / 4), static_cast<int>(q % 4));
        // setChecked comes before this connect, so the lambda never runs while chart_ is still
        // null.
        connect(box, &QCheckBox::toggled, this,
                [this, q](bool on) { chart_->setQuantityShown(q, on); });
        quantityBoxes_[q] = box;
    }
    outputsBox_ = new QCheckBox(tr("Stany wyjść"), central);
    outputsBox_->setObjectName(QStringLiteral("viewer_outputs"));
    outputsBox_->setChecked(true);
    ticks->addWidget(outputsBox_, 3, 2);
    connect(outputsBox_, &QCheckBox::toggled, this, [this](bool on) { chart_->setOutputsShown(on); });
    column->addLayout(ticks);

    chart_ = new RecordedChart(central);
    column->addWidget(chart_, 1);
    readout_ = new QLabel(central);
    readout_->setObjectName(QStringLiteral("viewer_readout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setWordWrap(true);
    column->addWidget(readout_);
    setCentralWidget(central);
    connect(chart_, &RecordedChart::cursorMoved, this, &ViewerWindow::showCursor);

    counts_ = new QLabel(this);
    counts_->setObjectName(QStringLiteral("viewer_counts"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("viewer_progress"));
    progress_->setRange(0, 1000);
    progress_->setMaximumWidth(240);
    progress_->setVisible(false);
    statusBar()->addWidget(counts_, 1);
    statusBar()->addPermanentWidget(progress_);
    // This must come after chart_ is made, since each layout action reads the chart's current
    // layout.
    buildActions();

    // This needs laneLayouts_ from buildActions, which setLaneLayout uses to tick the matching
    // menu item.
    const ViewerChoices choices = readViewerChoices(choicesPath_);
    chart_->setHeightSteps(choices.heightSteps);
    setLaneLayout(choices.layout);
    // Connected only after the stored choices are applied, so applying them does not write the
    // file again. Every later change saves both the layout and the heights.
    connect(chart_, &RecordedChart::lanesChanged, this, [this] {
        if (!choicesPath_.isEmpty()) {
            writeViewerChoices(choicesPath_, {chart_->laneLayout(), chart_->heightSteps()});
        }
    });
}

ViewerWindow::~ViewerWindow() {
    // The loader's thread ends before the chart that reads its data.
    chart_->setLoader(nullptr);
    loader_.reset();
}

void ViewerWindow::buildActions() {
    QToolBar* bar = addToolBar(tr("Plik"));
    bar->setObjectName(QStringLiteral("viewer_toolbar"));
    bar->setMovable(false);
    // slot is generic, so both lambdas with no arguments and the follow action's bool lambda fit.
    const auto add = [&](const char* objectName, const QString& text, auto slot) {
        QAction* action = bar->addAction(text);
        action->setObjectName(QString::fromLatin1(objectName));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("viewer_open", tr("Otwórz…"), [this] { askOpen(); })->setShortcut(QKeySequence::Open);
    add("viewer_open_folder", tr("Otwórz folder…"), [this] { askOpenFolder(); });
    columnsAction_ = add("viewer_columns", tr("Kolumny…"), [this] { askColumns(); });
    followAction_ = add("viewer_follow", tr("Śledź plik"), [this](bool on) { setFollowing(on); });
    followAction_->setCheckable(true);
    add("viewer_whole", tr("Cały plik"), [this] { chart_->showWholeFile(); });
    add("viewer_save_picture", tr("Zapisz obraz…"), [this] { askSavePicture(); });
    saveLinesAction_ = add("viewer_save_lines", tr("Zapisz linie…"), [this] { askSaveLines(); });

    QMenu* view = menuBar()->addMenu(tr("Widok"));
    view->setObjectName(QStringLiteral("viewer_view_menu"));
    laneLayouts_ = new QActionGroup(this);
    const auto addLayout = [&](const char* objectName, const QString& text, LaneLayout layout) {
        QAction* action = view->addAction(text);
        action->setObjectName(QString::fromLatin1(objectName));
        action->setCheckable(true);
        // The layout is kept as an int, which setLaneLayout compares to find this action.
        action->setData(static_cast<int>(layout));
        action->setChecked(layout == chart_->laneLayout());
        laneLayouts_->addAction(action);
        connect(action, &QAction::triggered, this, [this, layout] { setLaneLayout(layout); });
    };
    addLayout("viewer_layout_one", tr("Jedna oś"), LaneLayout::OneAxis);
    addLayout("viewer_layout_lanes", tr("Osobne pasy"), LaneLayout::Lanes);
    addLayout("viewer_layout_units", tr("Pasy według jednostek"), LaneLayout::LanesByUnit);
}

void ViewerWindow::setUnits(const UserUnitTexts& units) {
    // The unit groups decide which quantities share a lane under LanesByUnit.
    chart_->setUnitGroups(recordedUnitGroups(units));
}

void ViewerWindow::setLaneLayout(LaneLayout layout) {
    for (QAction* action : laneLayouts_->actions()) {
        // Ticks the matching action, so the menu agrees when the layout is set from code. The
        // group unticks the others.
        if (action->data().toInt() == static_cast<int>(layout)) {
            action->setChecked(true);
        }
    }
    chart_->setLaneLayout(layout);
}

// A stream cannot be read again: not for other columns, another follow
// mode, or saving its lines.
void ViewerWindow::enableFileActions() {
    for (QAction* action : {columnsAction_, saveLinesAction_, followAction_}) {
        action->setEnabled(!stream_);
    }
}

bool ViewerWindow::openFile(const QString& path, std::optional<RecordedLayout> layout) {
    if (QFileInfo(path).isDir()) {
        return openFiles({path}, layout);
    }
    // Only looked at here: the loader reads its head, and the columns are
    // asked for once it has, so this thread stays free while it opens.
    std::error_code missing;
    if (!std::filesystem::exists(toPath(path), missing)) {
        // exists() returns false with no error code when the file is simply absent, so ENOENT
        // stands in for that case.
        const int errorCode = missing ? missing.value() : ENOENT;
        const QString system = QString::fromStdString(std::generic_category().message(errorCode));
        showProblem(tr("Nie można odczytać pliku %1: %2")
                        .arg(path, readErrorCause(errorCode, system)));
        return false;
    }
    path_ = path;
    files_ = QStringList{path};
    layout_ = layout.value_or(storedLayout_);
    // When columns are given, startLoader does not ask for them again.
    layoutGiven_ = layout.has_value();
    stream_ = isStreamFile(toPath(path));
    // A file, not a feed: startLoader then builds the loader from files_.
    fed_.reset();
    enableFileActions();
    setWindowTitle(QStringLiteral("%1 - VOLTRIX - View").arg(QFileInfo(path).fileName()));
    startLoader();
    return true;
}

void ViewerWindow::openStream(std::shared_ptr<RecordedStream> stream, const QString& name,
                              std::optional<RecordedLayout> layout) {
    path_ = name;
    // A feed has no files; the loader takes fed_ instead.
    files_.clear();
    layout_ = layout.value_or(storedLayout_);
    layoutGiven_ = layout.has_value();
    stream_ = true;
    fed_ = std::move(stream);
    enableFileActions();
    setWindowTitle(QStringLiteral("%1 - VOLTRIX - View").arg(name));
    startLoader();
}

bool ViewerWindow::openFiles(const QStringList& paths, std::optional<RecordedLayout> layout) {
    // A single file goes straight to openFile; a folder is resolved into its files below.
    if (paths.size() == 1 && !QFileInfo(paths.front()).isDir()) {
        return openFile(paths.front(), layout);
    }
    std::vector<std::filesystem::path> opened;
    for (const QString& path : paths) {
        opened.push_back(toPath(path));
    }
    const RecordedFileSetResult set = resolveRecordedFiles(opened, layout.value_or(storedLayout_));
    if (!set.error.isEmpty() || set.files.empty()) {
        showProblem(tr("Nie można odczytać pliku %1: %2")
                        .arg(paths.join(QStringLiteral(", ")), set.error));
        return false;
    }
    if (!set.notice.isEmpty()) {
        statusBar()->showMessage(set.notice, 10000);
    }
    QStringList files;
    for (const std::filesystem::path& file : set.files) {
        files << QString::fromStdString(file.string());
    }
    // For example, a folder holding one measurement file opens as that file alone.
    if (files.size() == 1) {
        return openFile(files.front(), layout);
    }
    // The first file tells the columns of them all, read by the loader.
    path_ = files.front();
    files_ = files;
    layout_ = layout.value_or(storedLayout_);
    layoutGiven_ = layout.has_value();
    stream_ = false;
    fed_.reset();
    enableFileActions();
    // For example, three files give "first.csv (+2) - VOLTRIX - View".
    setWindowTitle(QStringLiteral("%1 (+%2) - VOLTRIX - View")
                       .arg(QFileInfo(path_).fileName())
                       .arg(files.size() - 1));
    startLoader();
    return true;
}

void ViewerWindow::setFollowing(bool follow) {
    following_ = follow;
    {
        // Keeps the action's signals quiet while its check mark is set from code.
        const QSignalBlocker quiet(followAction_);
        followAction_->setChecked(follow);
    }
    // Following changes how the loader reads, so the file is read again. A stream cannot be read
    // again and keeps its loader.
    if (!path_.isEmpty() && !stream_) {
        startLoader();
    }
}

void ViewerWindow::startLoader() {
    // The old loader is detached and destroyed before the new one starts.
    chart_->setLoader(nullptr);
    loader_.reset();
    progressTimer_->stop();
    // The invalid timers make the new loader's first progress show at once.
    lastProgressShown_.invalidate();  // a new file's first lines show at once
    lastGrowthShown_.invalidate();
    // A fresh flag: a call queued by the old loader must not hold up the new one.
    progressQueued_ = std::make_shared<std::atomic<bool>>(false);
    RecordedFileLoader::Options options;
    options.follow = following_ || fed_ != nullptr;  // fed lines come until the feed ends
    // Columns given by the caller are taken as they are for a file.
    options.confirmLayout = stream_ || !layoutGiven_;
    options.parserThreads = ChunkParserPool::defaultThreads();
    if (!stream_ && !cacheFolder_.isEmpty()) {
        options.cacheFolder = toPath(cacheFolder_);
    }
    std::vector<std::filesystem::path> files;
    for (const QString& file : files_) {
        files.push_back(toPath(file));
    }
    // So the new loader's head is asked about once.
    columnsAsked_ = false;
    const std::shared_ptr<std::atomic<bool>> queued = progressQueued_;
    // Called on the loader's thread: one queued call at a time reads the
    // newest state there.
    auto onProgress = [this, queued](const RecordedLoadProgress&) {
        // exchange returns the flag's old value, so only the first callback since the last
        // delivery queues a call. A thousand callbacks during a busy redraw still give one call.
        if (!queued->exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this, queued] {
                    // Cleared before reading the state, so progress arriving after this queues a
                    // new call.
                    queued->store(false);
                    // A call queued for an earlier loader holds a flag that is no longer current,
                    // and is dropped.
                    if (queued == progressQueued_) {
                        progressArrived();
                    }
                },
                Qt::QueuedConnection);
        }
    };
    loader_ = fed_ ? std::make_unique<RecordedFileLoader>(fed_, layout_, options, std::move(onProgress))
                   : std::make_unique<RecordedFileLoader>(std::move(files), layout_, options,
                                                          std::move(onProgress));
    progress_->setVisible(true);
    progress_->setValue(0);
    chart_->setLoader(loader_.get());
    // Shows the new loader's state at once, without waiting for its first callback.
    progressArrived();
}

void ViewerWindow::progressArrived() {
    if (!loader_) {
        return;
    }
    const RecordedLoadProgress state = loader_->progress();
    // The rest waits until columns are chosen; later progress continues past this.
    if (state.layoutWanted && !columnsAsked_) {
        columnsAsked_ = true;
        askHeadColumns();
        return;
    }
    // Each distinct error is shown once, not on every progress call.
    if (!state.error.empty() && QString::fromStdString(state.error) != shownError_) {
        shownError_ = QString::fromStdString(state.error);
        showProblem(tr("Nie można odczytać pliku %1: %2").arg(path_, loadProblemText(state)));
    }
    // The first lines show at once; then the counts a few times a second
    // and the chart twice a second, until the file is read: each redraw of
    // the chart takes a core from the parsers.
    const bool settled = state.caughtUp || state.finished;
    const auto due = [&](const QElapsedTimer& last, int ms) {
        // Once settled, or when never shown before, an update is always due.
        return settled || !last.isValid() || last.elapsed() >= ms;
    };
    if (due(lastProgressShown_, kProgressShownMs)) {
        lastProgressShown_.restart();
        if (state.stream) {
            progress_->setRange(0, 0);  // no end known: busy
        } else {
            // For example, 50 MB read of 200 MB gives 0.25, shown as 250 of 1000. A zero size
            // counts as complete, and min holds a file that grew past its size at 1000.
            const double share = state.fileSize > 0 ? static_cast<double>(state.bytesRead) /
                                                          static_cast<double>(state.fileSize)
                                                    : 1.0;
            progress_->setRange(0, 1000);
            progress_->setValue(static_cast<int>(std::lround(std::min(share, 1.0) * 1000)));
        }
        progress_->setVisible(!settled);
        counts_->setText(countsText(state));
    }
    if (due(lastGrowthShown_, kGrowthRedrawMs)) {
        // Until the first line arrives the timer stays invalid, so each progress call redraws at
        // once.
        if (state.lines > 0) {
            lastGrowthShown_.restart();
        }
        chart_->dataGrew();
    }
    // While loading goes on, the single-shot timer makes sure throttled progress is shown even
    // when no further callback comes.
    if (settled) {
        progressTimer_->stop();
    } else if (!progressTimer_->isActive()) {
        progressTimer_->start(kProgressShownMs);  // what came meanwhile
    }
}

QString ViewerWindow::loadProblemText(const RecordedLoadProgress& state) const {
    switch (state.problem) {
        case RecordedLoadProblem::NoWriter:
            return tr("to kolejka FIFO, do której nikt nie pisze");
        case RecordedLoadProblem::NotLines:
            return tr("to nie są linie tekstu (%1 MB bez końca linii)")
                .arg(RecordedFileLoader::Options{}.chunkBytes >> 20);
        case RecordedLoadProblem::TooLarge:
            return tr("nie jest zwykłym plikiem i podał ponad %1 MB; strumień bez końca "
                      "czyta się ze „Śledź plik”")
                .arg(RecordedFileLoader::Options{}.maxStreamBytes >> 20);
        case RecordedLoadProblem::None:
        case RecordedLoadProblem::System:
            break;
    }
    // None and System fall through to the system's error text and code.
    return readErrorCause(state.errorCode, QString::fromStdString(state.error));
}

QString ViewerWindow::countsText() const {
    return loader_ ? countsText(loader_->progress()) : QString();
}

QString ViewerWindow::countsText(const RecordedLoadProgress& state) const {
    QString text = tr("Linie: %1, pominięte: %2").arg(state.lines).arg(state.skippedLines);
    if (following_) {
        text += tr(" (śledzony)");
    }
    return text;
}

void ViewerWindow::showCursor(double x) {
    // A hidden cursor (NaN) or no loaded file clears the readout.
    if (!loader_ || !std::isfinite(x)) {
        readout_->clear();
        return;
    }
    const std::optional<ShownLine> line = chart_->lineAt(x);
    if (!line) {
        readout_->clear();
        return;
    }
    const QString separator = systemDecimalSeparator();
    QStringList parts;
    parts << describeX(line->x, line->source);
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        // Only quantities that are both ticked and present in the file's columns appear.
        if (chart_->quantityShown(q) && line->layout.hasQuantity(q)) {
            parts << QStringLiteral("%1: %2").arg(
                         quantityTitle(q), FormatValue(line->values[q], kReadoutDecimals, separator));
        }
    }
    if (chart_->outputsShown() && line->layout.has(LogColumn::Output)) {
        QStringList states;
        for (std::size_t n = 0; n < kOutputCount; ++n) {
            // Bit n gives OUT n+1, HI when set.
            states << QStringLiteral("OUT%1 %2").arg(n + 1).arg(
                          (line->outputs >> n) & 1 ? QStringLiteral("HI") : QStringLiteral("LO"));
        }
        parts << states.join(QLatin1Char(' '));
    }
    readout_->setText(parts.join(QStringLiteral("   ")));
}

QString ViewerWindow::readout() const {
    return readout_->text();
}

QString ViewerWindow::savePicture(const QString& path) {
    // A ".pdf" ending in any case gives a PDF; anything else a PNG, both at the chart's size on
    // screen.
    const bool pdf = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    const bool saved = pdf ? chart_->savePdf(path, chart_->width(), chart_->height())
                           : chart_->savePng(path, chart_->width(), chart_->height());
    return saved ? QString() : tr("Nie można zapisać obrazu %1").arg(path);
}

QString ViewerWindow::saveLines(const QString& path) {
    if (!loader_) {
        return tr("Nie otwarto pliku");
    }
    if (stream_) {
        return tr("%1 nie jest zwykłym plikiem: jego linii nie można odczytać ponownie").arg(path_);
    }
    // Exports lines first..last-1, those in the shown x range.
    const auto [first, last] = chart_->shownLines();
    const RecordedExportResult result = loader_->exportLines(first, last, toPath(path));
    return result.ok() ? QString() : tr("Nie można zapisać linii do %1: %2").arg(path, result.error);
}

void ViewerWindow::askOpen() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, tr("Plik pomiarowy"), QFileInfo(path_).absolutePath(),
        tr("Pliki pomiarowe (*.csv *.txt);;Wszystkie pliki (*)"));
    if (!paths.isEmpty()) {
        openFiles(paths);
    }
}

void ViewerWindow::askOpenFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Folder z plikami pomiarowymi"), QFileInfo(path_).absolutePath());
    if (!folder.isEmpty()) {
        openFiles({folder});
    }
}

void ViewerWindow::askColumns() {
    // A stream cannot be read again with other columns.
    if (path_.isEmpty() || stream_) {
        return;
    }
    if (!loader_) {
        return;
    }
    // The loader's look at the head: the file is not read here.
    ColumnLayoutDialog dialog(layout_, loader_->head().lines, this);
    dialog.chooseLayout(layout_);
    if (dialog.exec() == QDialog::Accepted) {
        // Reopens with the chosen columns, which then count as given, so the loader does not ask
        // again.
        openFile(path_, dialog.chosenLayout());
    }
}

void ViewerWindow::askHeadColumns() {
    const RecordedFileProbe head = loader_->head();
    if (head.noMeasurementLines()) {
        showProblem(tr("Na początku pliku %1 nie ma linii pomiarowych").arg(path_));
        closeFile();
        return;
    }
    ColumnLayoutDialog dialog(layout_, head.lines, this);
    // exec runs a nested event loop, so the loader may have gone meanwhile; it is checked before
    // use.
    if (dialog.exec() != QDialog::Accepted || !loader_) {
        closeFile();
        return;
    }
    layout_ = dialog.chosenLayout();
    // Lets the waiting loader go on with the chosen columns.
    loader_->chooseLayout(layout_);
}

void ViewerWindow::closeFile() {
    chart_->setLoader(nullptr);
    loader_.reset();
    path_.clear();
    stream_ = false;
    fed_.reset();
    enableFileActions();
    setWindowTitle(QStringLiteral("VOLTRIX - View"));
    progress_->setVisible(false);
    counts_->clear();
}

void ViewerWindow::askSavePicture() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Zapisz obraz"), QString(),
                                                      tr("Obraz PNG (*.png);;Dokument PDF (*.pdf)"));
    if (!path.isEmpty()) {
        if (const QString error = savePicture(path); !error.isEmpty()) {
            showProblem(error);
        }
    }
}

void ViewerWindow::askSaveLines() {
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Zapisz linie"), QString(), tr("Plik pomiarowy (*.csv *.txt)"));
    if (path.isEmpty()) {
        return;
    }
    // The export runs here on the GUI thread, so the wait cursor covers it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString error = saveLines(path);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        showProblem(error);
    }
}

void ViewerWindow::showProblem(const QString& text) {
    statusBar()->showMessage(text, 10000);
    // The message always goes to the status bar; the dialog appears only once the window is shown,
    // for example not while a file opens before the window appears.
    if (isVisible()) {
        QMessageBox::warning(this, windowTitle(), text);
    }
}

}  // namespace voltrix
