// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/logging_controls.h"

#include <algorithm>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "engine/logging/write_error_text.h"
#include "engine/platform/thread_affinity.h"
#include "engine/settings/ini_file.h"
#include "engine/text/format_value.h"
#include "engine/text/number_text.h"
#include "engine/text/string_table.h"
#include "session/measurement_session.h"
#include "ui/controls/edit_marking.h"
#include "ui/controls/required_child.h"
#include "ui/window/glyphs.h"
#include "ui/window/status_panels.h"

namespace voltrix {

LoggingControls::LoggingControls(QWidget* window, MeasurementSession& session,
                                 StatusPanels& panels, Hooks hooks, QObject* parent)
    : QObject(parent),
      session_(session),
      panels_(panels),
      hooks_(std::move(hooks)),
      save_label(requiredChild<QLabel>(window, "save_label")),
      save_button(requiredChild<QPushButton>(window, "save_button")),
      file_name_button(requiredChild<QPushButton>(window, "file_name_button")),
      file_name_edit(requiredChild<QLineEdit>(window, "file_name_edit")),
      DivBox(requiredChild<QComboBox>(window, "DivBox")),
      edit_mod(requiredChild<QLineEdit>(window, "edit_mod")) {
    for (std::size_t i = 0; i < kSaveKeyCount; ++i) {
        saveBoxes_[i] = requiredChild<QCheckBox>(window, settings_key::kSave[i].checkBox);
    }
    // The line's columns, decimals and divisor follow their controls at once;
    // the first check box starts logging at launch, the columns follow it.
    for (std::size_t column = 0; column < kLogColumnCount; ++column) {
        // Box column + 1 drives log column `column`, so kSaveKeyCount must be at least
        // kLogColumnCount + 1 for this index to stay inside saveBoxes_.
        QCheckBox* box = saveBoxes_[column + 1];
        lineSettings_.columns.set(column, box->isChecked());
        // `column` is captured by value, and each toggle sends the whole lineSettings_ again, not
        // only the column that changed.
        connect(box, &QCheckBox::toggled, this, [this, column](bool on) {
            lineSettings_.columns.set(column, on);
            sendLineSettings();
        });
    }
    lineSettings_.decimals = decimals();
    connect(DivBox, &QComboBox::currentIndexChanged, this, [this] {
        lineSettings_.decimals = decimals();
        sendLineSettings();
    });
    // Whatever mod_divisor holds before load() is sent here; load() and takeDivisor() replace it
    // later.
    lineSettings_.modDivisor = mod_divisor;
    lineSettings_.decimalSeparator = systemDecimalSeparator().toStdString();
    // A single send, so the session has a complete line layout before any control changes or
    // load() runs.
    sendLineSettings();

    // Connected only after the first send, so status news reaches an object whose settings are
    // already in place.
    connect(&session_, &MeasurementSession::logStatusChanged, this,
            &LoggingControls::logStatusChanged);
}

void LoggingControls::sendLineSettings() {
    session_.setLogLineSettings(lineSettings_);
}

// The list position is the number of decimals: index 3 gives 3 decimals, and no selection (-1)
// gives kDefaultPoint.
int LoggingControls::decimals() const {
    const int index = DivBox->currentIndex();
    return index >= 0 ? index : kDefaultPoint;
}

// setChecked fires toggled for each box whose state changes, and setCurrentIndex fires
// currentIndexChanged, so every change is sent to the session through the connections made in the
// constructor.
void LoggingControls::load(const LoadedSettings& loaded) {
    for (std::size_t i = 0; i < kSaveKeyCount; ++i) {
        saveBoxes_[i]->setChecked(loaded.save[i]);
    }
    // The divisor in effect comes from modDivisor(), while the edit shows the stored mod number as
    // it was written.
    mod_divisor = loaded.modDivisor();
    lineSettings_.modDivisor = mod_divisor;
    sendLineSettings();
    edit_mod->setText(QString::number(loaded.mod));
    // A stored number of decimals outside the list leaves it without a
    // selection; values are then shown with 2 decimals.
    DivBox->setCurrentIndex(loaded.point >= 0 && loaded.point < DivBox->count() ? loaded.point
                                                                                 : -1);
    // The name is only shown here; UpdateLoggingState reads it from the edit when logging starts.
    file_name_edit->setText(loaded.fileName);
}

// point is stored as the raw index, -1 when nothing is selected; the file name and divisor are not
// written here because chooseFile and takeDivisor write them as soon as they are chosen.
void LoggingControls::store(ShutdownSettings& settings) const {
    settings.point = DivBox->currentIndex();
    for (std::size_t i = 0; i < kSaveKeyCount; ++i) {
        settings.save[i] = saveBoxes_[i]->isChecked();
    }
}

// With an empty file name logging_on stays as it was, but the label, button and panel are still
// refreshed.
void LoggingControls::toggle() {
    if (!file_name_edit->text().isEmpty()) {
        logging_on = !logging_on;
    }
    UpdateLoggingState();
}

void LoggingControls::chooseFile() {
    const QString path = hooks_.chooseFile(measurementFileDialogTexts());
    // An empty path means the dialog was cancelled: the name shown and the stored name stay as
    // they were.
    if (path.isEmpty()) {
        return;
    }
    file_name_edit->setText(path);
    try {
        writeSetting(hooks_.settingsPath(), QString::fromLatin1(settings_key::kFileName), path);
    } catch (const SettingsError&) {
        // The name is shown and used; storing it for the next start is a
        // convenience whose failure is not worth a message.
    }
}

void LoggingControls::takeDivisor() {
    const std::optional<std::int32_t> parsed = parseInteger(edit_mod->text());
    // Text that is not a number marks the edit and keeps the previous divisor in effect.
    if (!parsed) {
        markEdit(edit_mod, EditMark::Error);
        return;
    }
    // Example: 0 becomes 1 and 123456789 becomes 99999999; the edit is rewritten and marked as
    // clamped, and the clamped value is the one used and stored.
    const std::int32_t divisor = std::clamp<std::int32_t>(*parsed, 1, 99999999);
    if (divisor != *parsed) {
        edit_mod->setText(QString::number(divisor));
        markEdit(edit_mod, EditMark::Clamp);
    }
    mod_divisor = static_cast<std::uint32_t>(divisor);
    lineSettings_.modDivisor = mod_divisor;
    sendLineSettings();
    try {
        writeSetting(hooks_.settingsPath(), QString::fromLatin1(settings_key::kMod),
                     QString::number(divisor));
    } catch (const SettingsError& error) {
        // Unlike the file name in chooseFile, a failure to store the divisor is shown to the
        // operator.
        hooks_.showError(error.message());
    }
}

void LoggingControls::UpdateLoggingState() {
    QPalette palette = save_label->palette();
    if (logging_on) {
        // sessionLogging_ makes startLogging happen only on the change from off to on; calling
        // this again while logging keeps the same file.
        if (!sessionLogging_) {
            session_.startLogging(file_name_edit->text());
            sessionLogging_ = true;
        }
        save_label->setText(lookup(Ids::IDS_317));
        palette.setColor(QPalette::WindowText, QColor(168, 22, 6));
        save_button->setIcon(stopGlyph());
        // The file cannot be changed during a run; it is enabled again after CloseLogFile.
        file_name_button->setEnabled(false);
    } else {
        save_label->setText(lookup(Ids::IDS_320));
        palette.setColor(QPalette::WindowText, QColor(0, 64, 128));
        save_button->setIcon(runGlyph());
        CloseLogFile();
        file_name_button->setEnabled(true);
    }
    panels_.setText(StatusPanel::Logging, loggingPanelText(session_.droppedReports()));
    save_label->setPalette(palette);
}

// Does nothing towards the session when no file is open, so repeated calls (toggle off, then
// closeEvent) stop logging only once.
void LoggingControls::CloseLogFile() {
    if (sessionLogging_) {
        session_.stopLogging();
        sessionLogging_ = false;
    }
    if (failure_.failing) {  // nothing is written now, so nothing fails
        failure_ = {};
        panels_.releaseMessage();
    }
}

// Three texts: logging off; on with no losses; on with the count appended, e.g. 5 lost gives the
// IDS_319 text, ", " and the translated text with 5 filled in.
QString LoggingControls::loggingPanelText(std::uint64_t lost) const {
    if (!logging_on) {
        return lookup(Ids::IDS_322);
    }
    if (lost == 0) {
        return lookup(Ids::IDS_319);
    }
    return lookup(Ids::IDS_319) + QStringLiteral(", ") +
           QCoreApplication::translate("LoggingControls", "utracone raporty: %1").arg(lost);
}

void LoggingControls::showLosses() {
    const std::uint64_t lost = session_.droppedReports();
    // Polled from TFMain::FreqTimerTimer every 333 ms; while nothing is lost, the panel keeps the
    // text UpdateLoggingState set.
    if (logging_on && lost != 0) {
        panels_.setText(StatusPanel::Logging, loggingPanelText(lost));
    }
}

// A file that cannot be written stops nothing else: the next line tries
// again, and status panel 0 says what is wrong for as long as it lasts.
void LoggingControls::logStatusChanged(const LogWriter::Status& status) {
    assertOnThread(this);
    if (!logging_on) {
        return;  // news of a run that has ended
    }
    // Each failing status replaces failure_ and holds its message again, so the latest error is
    // shown; a recovery releases the panel only if a failure was held.
    if (status.failing) {
        failure_ = status;
        showLogError();
    } else if (failure_.failing) {
        failure_ = {};
        panels_.releaseMessage();
    }
}

void LoggingControls::showLogError() {
    // The message stays held in the panel until releaseMessage is called, on recovery or in
    // CloseLogFile.
    panels_.holdMessage(measurementFileErrorText(failure_.errorCode, failure_.error));
}

void LoggingControls::retranslate() {
    if (failure_.failing) {
        showLogError();  // in the new language
    }
}

}  // namespace voltrix
