/*
 * Connects the window's board widgets to the Board it owns and keeps both sides in step. The serve
 * check box and the port spin box start or stop serving. The folder check box, its line edit and
 * its browse button set the folder the board is written to. Board's signals then come back here: a
 * successful listen fills the address label with a links table and a QR code, and failures show as
 * text in the labels. showSettings pushes stored values into the widgets and applies them.
 * fillSettings reads them back, storing an empty folder whenever its check box is off.
 */
#include "boardpanel.h"
#include "ui_mainwindow.h"

#include "qrcode.h"
#include "windowsettings.h"

#include <QFileDialog>
#include <QImage>
#include <QNetworkInterface>
#include <QPixmap>

#include <algorithm>

namespace {

namespace BoardText {
inline constexpr char Starting[] = "Starting the web server...";
// The phone link is the address itself and the TV link is the same address with "board" appended;
// every %1 and %2 in the row is filled, so each URL appears both as the target and as the visible
// text.
inline constexpr char Links[] = "<tr><td>Phones:&nbsp;</td><td><a href=\"%1\">%1</a></td></tr>"
                                "<tr><td>TVs:</td><td><a href=\"%2\">%2</a></td></tr>";
inline constexpr char ThisComputerOnly[] =
    "No network found: the results can be seen on this computer only.";
inline constexpr char PortProblem[] = "The results cannot be served on port %1: %2";
inline constexpr char FolderProblem[] = "The board could not be written to the folder: %1";
inline constexpr char ChooseFolder[] = "Folder for the board";
} // namespace BoardText

// Pixels per module, and the light border a reader needs around the code.
constexpr int QrModulePixels = 3;
// Counted in modules on each side, so the image is eight modules wider and taller than the code
// itself.
constexpr int QrQuietModules = 4;

// Returns a null pixmap when encoding yields a size of 0, so the label shows nothing. For example,
// a 25-module code gives a side of 33 and a 99 by 99 pixel image.
QPixmap qrPixmap(const QString &text)
{
    const QrCode code = encodeQrCode(text);
    if (code.size == 0)
        return {};
    const int side = code.size + 2 * QrQuietModules;
    QImage image(side, side, QImage::Format_Mono);
    // Every pixel starts at index 1, and only dark modules are set to 0, so the quiet border and
    // the light modules keep index 1.
    image.fill(1);
    for (int y = 0; y < code.size; ++y) {
        for (int x = 0; x < code.size; ++x) {
            if (code.isDark(x, y))
                image.setPixel(x + QrQuietModules, y + QrQuietModules, 0);
        }
    }
    // scaled() defaults to fast transformation, so each module becomes a sharp 3 by 3 block rather
    // than a blurred edge.
    return QPixmap::fromImage(image.scaled(side * QrModulePixels, side * QrModulePixels));
}

// For each address, the phone page and the TV page, one above the other.
QString linksTable(const QStringList &addresses)
{
    QString rows;
    for (const QString &address : addresses) {
        // Both URLs are escaped because the label renders the table as rich text.
        rows += QString::fromLatin1(BoardText::Links)
                    .arg(address.toHtmlEscaped(),
                         QString(address + QLatin1String("board")).toHtmlEscaped());
    }
    // An empty list still yields an empty table element.
    return QLatin1String("<table>") + rows + QLatin1String("</table>");
}

} // namespace

QStringList boardAddresses(quint16 port)
{
    QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    // Phones on the arena's Wi-Fi mostly have IPv4.
    std::stable_partition(addresses.begin(), addresses.end(), [](const QHostAddress &address) {
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    QStringList urls;
    for (const QHostAddress &address : addresses) {
        // Addresses with a scope ID are skipped too, since a plain URL cannot carry the zone.
        if (address.isLoopback() || address.isLinkLocal() || !address.scopeId().isEmpty())
            continue;
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                 : address.toString();
        urls.append(QStringLiteral("http://%1:%2/").arg(host).arg(port));
    }
    return urls;
}

BoardPanel::BoardPanel(Ui::MainWindow *ui, QObject *parent) : QObject(parent), m_ui(ui)
{
    connect(m_ui->checkBoxBoard, &QCheckBox::toggled, this, &BoardPanel::applyServing);
    // A port edit restarts serving only while serving is on, so typing a port does not switch
    // serving on.
    connect(m_ui->spinBoxBoardPort, &QSpinBox::editingFinished, this, [this] {
        if (m_ui->checkBoxBoard->isChecked())
            applyServing();
    });
    connect(m_ui->checkBoxBoardFolder, &QCheckBox::toggled, this, &BoardPanel::applyFolder);
    connect(m_ui->lineEditBoardFolder, &QLineEdit::editingFinished, this, &BoardPanel::applyFolder);
    connect(m_ui->boardFolderButton, &QPushButton::clicked, this, &BoardPanel::chooseFolder);
    connect(&m_board, &Board::listening, this, &BoardPanel::showListening);
    connect(&m_board, &Board::servingFailed, this, &BoardPanel::showServingFailed);
    connect(&m_board, &Board::folderFailed, this, [this](const QString &reason) {
        m_ui->labelBoardFolderProblem->setText(
            QString::fromLatin1(BoardText::FolderProblem).arg(reason));
    });
    connect(&m_board, &Board::published, this, [this] { m_ui->labelBoardFolderProblem->clear(); });
    // Sets the labels and the server to match the check box's initial state before any settings
    // are shown.
    applyServing();
}

void BoardPanel::showSettings(const WindowSettings &settings)
{
    m_ui->spinBoxBoardPort->setValue(settings.boardPort);
    m_ui->lineEditBoardFolder->setText(settings.boardFolder);
    m_ui->checkBoxBoardFolder->setChecked(!settings.boardFolder.isEmpty());
    // toggled fires only on a change, so the explicit calls below make a new port or folder take
    // effect even when the check boxes keep their state.
    m_ui->checkBoxBoard->setChecked(settings.boardEnabled);
    applyServing();
    applyFolder();
}

void BoardPanel::fillSettings(WindowSettings &settings) const
{
    settings.boardEnabled = m_ui->checkBoxBoard->isChecked();
    settings.boardPort = m_ui->spinBoxBoardPort->value();
    // Off is stored as an empty folder, which showSettings turns back into an unchecked box.
    settings.boardFolder =
        m_ui->checkBoxBoardFolder->isChecked() ? m_ui->lineEditBoardFolder->text() : QString();
}

void BoardPanel::applyServing()
{
    const bool on = m_ui->checkBoxBoard->isChecked();
    m_ui->labelBoardAddresses->setVisible(on);
    m_ui->labelBoardQrCode->setVisible(on);
    // The old QR code goes away on every apply; only showListening puts a new one in.
    m_ui->labelBoardQrCode->clear();
    if (!on) {
        m_board.stopServing();
        return;
    }
    // This placeholder stays until either showListening or showServingFailed replaces it.
    m_ui->labelBoardAddresses->setText(QString::fromLatin1(BoardText::Starting));
    m_board.startServing(quint16(m_ui->spinBoxBoardPort->value()));
}

void BoardPanel::applyFolder()
{
    const QString folder =
        m_ui->checkBoxBoardFolder->isChecked() ? m_ui->lineEditBoardFolder->text() : QString();
    // The old problem is cleared first, so only a failure from this folder is shown.
    m_ui->labelBoardFolderProblem->clear();
    m_board.setFolder(folder);
}

void BoardPanel::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        m_ui->boardFolderButton->window(), QString::fromLatin1(BoardText::ChooseFolder),
        m_ui->lineEditBoardFolder->text());
    // A cancelled dialog returns an empty string and leaves the current folder as it was.
    if (folder.isEmpty())
        return;
    m_ui->lineEditBoardFolder->setText(folder);
    applyFolder();
}

void BoardPanel::showListening(quint16 port)
{
    // A port switched off again before the server answered.
    if (!m_ui->checkBoxBoard->isChecked())
        return;
    const QStringList addresses = boardAddresses(port);
    // With no reachable address, only the loopback link is shown and no QR code.
    if (addresses.isEmpty()) {
        const QString local = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        m_ui->labelBoardAddresses->setText(QString::fromLatin1(BoardText::ThisComputerOnly) +
                                           linksTable({local}));
        return;
    }
    m_ui->labelBoardAddresses->setText(linksTable(addresses));
    // Because boardAddresses puts IPv4 first, phones get an IPv4 address whenever the machine has
    // one.
    m_ui->labelBoardQrCode->setPixmap(qrPixmap(addresses.first()));
}

void BoardPanel::showServingFailed(const QString &reason)
{
    // The reason is escaped because the label renders rich text.
    m_ui->labelBoardAddresses->setText(QString::fromLatin1(BoardText::PortProblem)
                                           .arg(m_ui->spinBoxBoardPort->value())
                                           .arg(reason.toHtmlEscaped()));
}
