#include "kifu_form.h"

#include <algorithm>

#include <QAccessible>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "accessibility.h"
#include "busy_work.h"
#include "accessibility.h"
#include "tactile/braille_pages.h"
#include "dialog_util.h"
#include "file_names.h"
#include "tactile/embosser_stream.h"
#include "print_service.h"
#include "prompts.h"
#include "io/text_decode.h"
#include "window_fit.h"

namespace {

QString Text(std::u32string_view text) { return ToQString(vorn::EncodeUtf8(text)); }

// What the message says of a document made.
QString CountText(const vorn::BrailleDocument& doc) {
    return QStringLiteral("%1 頁、図 %2 枚").arg(doc.pages.size()).arg(doc.diagrams.size());
}

// Says `text` at once as an alert: Orca reads the announcer's notification (AT-SPI drops Qt's
// alert event), other screen readers the alert.
void Alert(Announcer* announcer, const QString& text) {
    announcer->Say(text);
    QAccessibleEvent alert(announcer, QAccessible::Alert);
    RaiseAccessibleEvent(alert);
}

// The paper of the saved pages (.rvl); .rvi pages are IJ, and 印刷 takes the print settings'.
constexpr const char* kLayoutNames[] = {"Ａ４", "Ｂ５"};
constexpr vorn::Layout kLayouts[] = {vorn::Layout::A4, vorn::Layout::B5};

// A size of the page: any number up to three digits is kept as typed (a number out of range is
// said, not put back), the arrows step within the range the page takes.
class SizeSpin : public QSpinBox {
public:
    SizeSpin(QWidget* parent, int low, int high) : QSpinBox(parent), low_(low), high_(high) { setRange(0, 999); }
    int low() const { return low_; }
    int high() const { return high_; }
    bool inRange() const { return value() >= low_ && value() <= high_; }
    void stepBy(int steps) override { setValue(std::clamp(value() + steps, low_, high_)); }

protected:
    StepEnabled stepEnabled() const override {
        StepEnabled enabled = StepNone;
        if (value() > low_) enabled |= StepDownEnabled;
        if (value() < high_) enabled |= StepUpEnabled;
        return enabled;
    }

private:
    int low_, high_;
};

// What a size out of its range says: the range, and what was typed.
QString OutOfRange(const QString& name, const SizeSpin& spin) {
    return QStringLiteral("%1は %2〜%3 で指定してください（入力: %4）")
        .arg(name, QString::number(spin.low()), QString::number(spin.high()), QString::number(spin.value()));
}

}  // namespace

BraillePreview::BraillePreview(QWidget* parent, std::shared_ptr<const vorn::GameRecord> record)
    : QWidget(parent), record_(std::move(record)) {
    setObjectName(QStringLiteral("Preview"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("点訳のプレビュー"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The cursor's line is an accessible child made afresh as the cursor moves, two taking
    // turns: the one left stays while the next is read (Orca, finding the focus it left gone,
    // reads the dialog and the list again before the line). Nothing is made per line.
    SetChildSource(this, {2,
                          [this](int i) {
                              // The line the child was made for: the one left keeps its own.
                              return i == static_cast<int>(moves_ % 2) ? CursorReading() : leftReading_;
                          },
                          [this](int) { return LineRect(cursor_); }, [this] { return static_cast<int>(moves_ % 2); }});
}

BraillePreview::~BraillePreview() = default;

void BraillePreview::SetDocument(std::shared_ptr<const vorn::BrailleDocument> doc) {
    doc_ = std::move(doc);
    pictures_.clear();
    const size_t lines = doc_ ? doc_->pages.size() * static_cast<size_t>(doc_->lines) : 0;
    cursor_ = std::min(cursor_, lines ? lines - 1 : 0);
    updateGeometry();
    resize(sizeHint());
    update();
}

void BraillePreview::SetPictureLayout(vorn::Layout layout) {
    if (layout == layout_) return;
    layout_ = layout;
    pictures_.clear();
    update();
}

QString BraillePreview::CursorReading() const {
    if (!doc_ || doc_->pages.empty()) return {};
    const auto lines = static_cast<size_t>(doc_->lines);
    const size_t page = cursor_ / lines, line = cursor_ % lines;
    // The page line is read as its page; the others by their number below it.
    if (line == 0) return QStringLiteral("%1 頁").arg(page + 1);
    return QStringLiteral("%1 頁 %2 行 %3")
        .arg(QString::number(page + 1), QString::number(line), Text(doc_->pages[page][line].text).trimmed())
        .trimmed();
}

QRect BraillePreview::LineRect(size_t line) const {
    if (!doc_ || doc_->lines <= 0) return {};
    const auto lines = static_cast<size_t>(doc_->lines);
    return {kMargin / 2, LineTop(line / lines, line % lines) - 3, doc_->width * kStep + kMargin, kLine};
}

void BraillePreview::MoveCursor(size_t line) {
    update(LineRect(cursor_).adjusted(-1, -1, 1, 1));
    leftReading_ = CursorReading();
    const bool stays = line == cursor_;
    cursor_ = line;
    ++moves_;
    const QRect r = LineRect(cursor_);
    update(r.adjusted(-1, -1, 1, 1));
    if (auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        area->ensureVisible(r.left(), r.center().y(), 0, kLine);
    if (!hasFocus()) return;
    // A key that goes no further than the first or the last line says so with the line.
    QString spoken;
    if (stays && cursor_ == 0)
        spoken = CursorReading() + QStringLiteral("（先頭の行）");
    else if (stays && cursor_ == doc_->pages.size() * static_cast<size_t>(doc_->lines) - 1)
        spoken = CursorReading() + QStringLiteral("（最後の行）");
    FocusChild(this, static_cast<int>(moves_ % 2), spoken);
}

void BraillePreview::keyPressEvent(QKeyEvent* event) {
    if (!doc_ || doc_->pages.empty() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto lines = static_cast<size_t>(doc_->lines);
    const size_t last = doc_->pages.size() * lines - 1;
    switch (event->key()) {
        case Qt::Key_Up: return MoveCursor(cursor_ > 0 ? cursor_ - 1 : 0);
        case Qt::Key_Down: return MoveCursor(std::min(cursor_ + 1, last));
        case Qt::Key_PageUp: return MoveCursor(cursor_ >= lines ? cursor_ - lines : 0);
        case Qt::Key_PageDown: return MoveCursor(std::min(cursor_ + lines, last));
        case Qt::Key_Home: return MoveCursor(0);
        case Qt::Key_End: return MoveCursor(last);
        default: QWidget::keyPressEvent(event);
    }
}

void BraillePreview::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update(LineRect(cursor_).adjusted(-1, -1, 1, 1));
    // Read once with the preview's name as the focus comes (Orca reads a list's description on
    // focus, not the focused child).
    setAccessibleDescription(CursorReading());
}

void BraillePreview::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update(LineRect(cursor_).adjusted(-1, -1, 1, 1));
}

QSize BraillePreview::sizeHint() const {
    if (!doc_) return {2 * kMargin + 32 * kStep, 200};
    const int pageHeight = doc_->lines * kLine;
    const int pictures = doc_->diagrams.empty() ? 0 : kPictureGap + kPictureWidth;
    return {2 * kMargin + doc_->width * kStep + pictures,
            kMargin + static_cast<int>(doc_->pages.size()) * (pageHeight + kPageGap)};
}

std::vector<BraillePreview::CellReading> BraillePreview::ReadingCells(const vorn::BrailleLine& line) {
    // Each piece of the text is written after the ones before it: the cells it adds end with
    // the one that carries it.
    std::vector<CellReading> out;
    const std::u32string& text = line.text;
    int cells = 0;
    for (size_t i = 0; i < text.size();) {
        size_t end = i + 1;
        if (end < text.size() && std::u32string_view(U"ャュョ").find(text[end]) != std::u32string_view::npos) ++end;
        const int after = static_cast<int>(vorn::CellsOfText(std::u32string_view(text).substr(0, end)).size());
        if (after > cells && text[i] != U' ' && after <= static_cast<int>(line.cells.size()))
            out.push_back({after - 1, Text(std::u32string_view(text).substr(i, end - i))});
        cells = after;
        i = end;
    }
    return out;
}

int BraillePreview::LineTop(size_t page, size_t line) const {
    const int pageHeight = doc_ ? doc_->lines * kLine : 0;
    return kMargin + static_cast<int>(page) * (pageHeight + kPageGap) + static_cast<int>(line) * kLine;
}

int BraillePreview::CaptionLine(size_t index) const {
    if (!doc_ || index >= doc_->diagrams.size()) return -1;
    const vorn::BrailleDiagram& d = doc_->diagrams[index];
    if (d.page >= doc_->pages.size()) return -1;
    // ズ and the diagram's number, then a blank or the end of the line.
    std::u32string caption = U"ズ";
    for (char c : std::to_string(d.number)) caption += static_cast<char32_t>(c);
    const std::vector<vorn::BrailleLine>& page = doc_->pages[d.page];
    for (size_t l = 1; l < page.size(); ++l) {
        const std::u32string& t = page[l].text;
        if (t.starts_with(caption) && (t.size() == caption.size() || t[caption.size()] == U' ')) return static_cast<int>(l);
    }
    return -1;
}

QSize BraillePreview::PictureSize(size_t count) const {
    const QSize raster = layout_ == vorn::Layout::A4   ? QSize(vorn::RasterA4::Width, vorn::RasterA4::Height)
                         : layout_ == vorn::Layout::B5 ? QSize(vorn::RasterB5::Width, vorn::RasterB5::Height)
                                                       : QSize(vorn::RasterIJ::Width, vorn::RasterIJ::Height);
    // As wide as the column of pictures; the pictures of one page, one under another, never
    // taller than the page.
    const int pageHeight = doc_ ? doc_->lines * kLine : raster.height();
    const int n = static_cast<int>(std::max<size_t>(count, 1));
    const int height = std::max(8, (pageHeight - (n - 1) * kPictureSpace) / n);
    return raster.scaled(kPictureWidth, std::min(height, 2 * kPictureWidth), Qt::KeepAspectRatio);
}

QRect BraillePreview::PictureRect(size_t index) const {
    if (!doc_ || index >= doc_->diagrams.size()) return {};
    // The diagrams of the same page: each picture's top at its caption's line, below the one
    // before, and raised as far as the page's foot and the pictures after it need.
    const size_t page = doc_->diagrams[index].page;
    const auto byPage = [](const vorn::BrailleDiagram& d, size_t p) { return d.page < p; };
    const auto first = std::lower_bound(doc_->diagrams.begin(), doc_->diagrams.end(), page, byPage);
    auto last = first;
    while (last != doc_->diagrams.end() && last->page == page) ++last;
    const auto from = static_cast<size_t>(first - doc_->diagrams.begin());
    const size_t count = static_cast<size_t>(last - first);
    const QSize size = PictureSize(count);
    std::vector<int> tops(count);
    int below = LineTop(page, 0);
    for (size_t i = 0; i < count; ++i) {
        const int line = std::max(1, CaptionLine(from + i));
        tops[i] = std::max(LineTop(page, static_cast<size_t>(line)), below);
        below = tops[i] + size.height() + kPictureSpace;
    }
    int above = LineTop(page, 0) + doc_->lines * kLine;
    for (size_t i = count; i-- > 0;) {
        tops[i] = std::min(tops[i], above - size.height());
        above = tops[i] - kPictureSpace;
    }
    return {2 * kMargin + doc_->width * kStep + kPictureGap, tops[index - from], size.width(), size.height()};
}

const QImage& BraillePreview::Picture(size_t index, QSize size) {
    auto found = pictures_.find(index);
    if (found != pictures_.end()) return found->second;
    if (!tenzu_) tenzu_ = std::make_unique<vorn::Tenzu>();
    vorn::RenderTenzuLayout(vorn::DiagramPosition(*record_, doc_->diagrams[index].move), *tenzu_, layout_);
    const vorn::RasterView raster = tenzu_->view(layout_);
    // Each raised point as a dot of the picture, drawn at the picture's scale.
    const qreal ratio = devicePixelRatioF();
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x10, 0x10, 0x10));
    const double scale = static_cast<double>(size.width()) / raster.width;
    const double radius = std::max(0.6, 1.2 * scale);
    for (int x = 0; x < raster.width; ++x)
        for (int y = 0; y < raster.height; ++y)
            if (raster.at(x, y) != vorn::kNoDot)
                painter.drawEllipse(QPointF((x + 0.5) * scale, (y + 0.5) * scale), radius, radius);
    painter.setPen(QColor(0xB0, 0xB0, 0xB0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
    painter.end();
    return pictures_.emplace(index, std::move(image)).first->second;
}

void BraillePreview::paintEvent(QPaintEvent* event) {
    if (!doc_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    const QFontMetricsF metrics(small);
    const int pageHeight = doc_->lines * kLine;
    // Only the pages and lines that meet the area to paint are drawn (a long record has
    // thousands of pages, the window shows two), each with a few pixels to spare for its frame,
    // its dots and its reading.
    const QRect area = event->rect();
    const int pageStep = pageHeight + kPageGap;
    auto firstPageAt = [&](int y) { return static_cast<size_t>(std::max(0, (y - kMargin - pageStep) / pageStep)); };
    const size_t firstPage = firstPageAt(area.top());
    for (size_t p = firstPage; p < doc_->pages.size(); ++p) {
        const int top = kMargin + static_cast<int>(p) * (pageHeight + kPageGap);
        if (top - kPageGap > area.bottom()) break;
        painter.setPen(QColor(0xB0, 0xB0, 0xB0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(kMargin / 2, top - 4, doc_->width * kStep + kMargin, pageHeight + 4);
        for (size_t l = 0; l < doc_->pages[p].size(); ++l) {
            const vorn::BrailleLine& line = doc_->pages[p][l];
            const int y = top + static_cast<int>(l) * kLine;
            if (y + kLine + kDot < area.top()) continue;
            if (y - kDot > area.bottom()) break;
            painter.setPen(Qt::NoPen);
            for (size_t c = 0; c < line.cells.size(); ++c) {
                const int x = kMargin + static_cast<int>(c) * kStep;
                for (int dot = 0; dot < 6; ++dot) {
                    const bool raised = line.cells[c] & (1 << dot);
                    painter.setBrush(raised ? QColor(0x10, 0x10, 0x10) : QColor(0xE4, 0xE4, 0xE4));
                    painter.drawEllipse(QPointF(x + 2 + (dot / 3) * kDot, y + 2 + (dot % 3) * kDot), raised ? 2.0 : 1.0,
                                        raised ? 2.0 : 1.0);
                }
            }
            // The reading: each piece centred under the cell that carries it, one wider than a
            // cell (キョ) narrowed to it.
            painter.setPen(QColor(0x20, 0x40, 0xA0));
            const double baseline = y + 3 * kDot + 12;
            for (const CellReading& r : ReadingCells(line)) {
                const double width = metrics.horizontalAdvance(r.text);
                const double squeeze = std::min(1.0, (kStep - 1) / width);
                painter.save();
                painter.translate(CellCentre(r.cell), baseline);
                painter.scale(squeeze, 1.0);
                painter.drawText(QPointF(-width / 2, 0), r.text);
                painter.restore();
            }
        }
    }
    // The diagrams' pictures beside their captions, made for the pages near the view only.
    const QRect seen = visibleRegion().boundingRect().united(area);
    const size_t nearFrom = firstPageAt(seen.top()), nearTo = firstPageAt(seen.bottom()) + 3;
    const auto byPage = [](const vorn::BrailleDiagram& d, size_t page) { return d.page < page; };
    const auto from = std::lower_bound(doc_->diagrams.begin(), doc_->diagrams.end(), firstPage, byPage);
    for (auto d = from; d != doc_->diagrams.end() && d->page <= firstPageAt(area.bottom()) + 2; ++d) {
        const auto index = static_cast<size_t>(d - doc_->diagrams.begin());
        const QRect place = PictureRect(index);
        if (place.isEmpty()) continue;
        // A short stroke from the page's frame to the picture, at the caption's line.
        const int captionY = LineTop(d->page, static_cast<size_t>(CaptionLine(index))) + kDot;
        const int frameRight = kMargin / 2 + doc_->width * kStep + kMargin;
        if (!place.united(QRect(frameRight, captionY, place.left() - frameRight, 1)).adjusted(-2, -2, 2, 2).intersects(area))
            continue;
        painter.drawImage(place.topLeft(), Picture(index, place.size()));
        painter.setPen(QColor(0xB0, 0xB0, 0xB0));
        painter.drawLine(frameRight + 1, captionY, place.left() - 1, captionY);
    }
    std::erase_if(pictures_, [&](const auto& held) {
        const size_t page = doc_->diagrams[held.first].page;
        return page + 1 < nearFrom || page > nearTo;
    });
    if (hasFocus()) {
        // The keyboard's line, framed.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QColor(0x20, 0x40, 0xA0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(LineRect(cursor_));
    }
}

BrailleRecordDialog::BrailleRecordDialog(QWidget* parent, vorn::GameRecord record, Prompts& prompts, PrintService* printService,
                                         std::shared_ptr<BrailleRecordFields> kept)
    : QDialog(parent),
      record_(std::make_shared<const vorn::GameRecord>(std::move(record))),
      prompts_(prompts),
      printService_(printService),
      kept_(std::move(kept)) {
    setObjectName(QStringLiteral("KifuForm"));
    setWindowTitle(QStringLiteral("棋譜の点訳"));
    auto* form = new QFormLayout;
    auto row = [&](const char* name, const QString& label, QWidget* field, const QString& accessible) {
        field->setObjectName(QString::fromLatin1(name));
        field->setAccessibleName(accessible);
        auto* caption = new QLabel(label, this);
        caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
        caption->setBuddy(field);
        form->addRow(caption, field);
    };
    titleField = new QLineEdit(this);
    titleField->setPlaceholderText(QStringLiteral("きふ"));
    row("TitleE", QStringLiteral("題名（かな）(&T)"), titleField, QStringLiteral("題名（かな）"));
    senteField = new QLineEdit(this);
    row("SenteE", QStringLiteral("先手・下手の名前（かな）(&S)"), senteField, QStringLiteral("先手・下手の名前（かな）"));
    goteField = new QLineEdit(this);
    row("GoteE", QStringLiteral("後手・上手の名前（かな）(&G)"), goteField, QStringLiteral("後手・上手の名前（かな）"));
    diagramsField = new QLineEdit(this);
    diagramsField->setPlaceholderText(QStringLiteral("例: 0,30,last"));
    row("DiagramsE", QStringLiteral("図を入れる手(&D)"), diagramsField, QStringLiteral("図を入れる手（例 0,30,last）"));
    cellsPerLine = new SizeSpin(this, vorn::kMinBrailleWidth, vorn::kMaxBrailleWidth);
    cellsPerLine->setValue(vorn::kDefaultBrailleWidth);
    row("WidthSpin", QStringLiteral("1行のマス数(&W)"), cellsPerLine, QStringLiteral("1行のマス数"));
    linesPerPage = new SizeSpin(this, vorn::kMinBrailleLines, vorn::kMaxBrailleLines);
    linesPerPage->setValue(vorn::kDefaultBrailleLines);
    row("LinesSpin", QStringLiteral("1頁の行数（頁番号の行を含む）(&L)"), linesPerPage, QStringLiteral("1頁の行数"));
    layoutList = new QComboBox(this);
    for (const char* name : kLayoutNames) layoutList->addItem(QString::fromUtf8(name));
    row("LayoutCB", QStringLiteral("保存する点図の頁の用紙(&Y)"), layoutList, QStringLiteral("保存する点図の頁（.rvl）の用紙"));
    NameList(layoutList, layoutList->accessibleName());  // read with its item (Qt's reads neither on Linux)
    // 印刷 embosses on the paper of the print settings: said here, not chosen.
    printPaper = new QLabel(this);
    printPaper->setWordWrap(true);
    printPaper->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    printPaper->setFocusPolicy(Qt::StrongFocus);  // a Tab stop, read with what it holds (Qt gives it clicks only)
    row("PaperLabel", QStringLiteral("印刷の用紙（印刷の設定）"), printPaper,
        QStringLiteral("印刷の用紙（印刷の設定で選びます）"));
    ShowPrintPaper();
    message = new QLabel(this);
    message->setObjectName(QStringLiteral("MessageLabel"));
    message->setWordWrap(true);
    form->addRow(message);

    previewArea = new QScrollArea(this);
    previewArea->setObjectName(QStringLiteral("PreviewArea"));
    previewArea->setFocusPolicy(Qt::NoFocus);  // the preview within is the one stop
    preview = new BraillePreview(previewArea, record_);
    previewArea->setWidget(preview);
    previewArea->setMinimumSize(160, 160);
    auto* previewLabel = new QLabel(QStringLiteral("プレビュー（点と読み）(&P)"), this);
    previewLabel->setObjectName(QStringLiteral("PreviewLabel"));
    previewLabel->setBuddy(preview);

    saveButton = new QPushButton(QStringLiteral("保存(&A)…"), this);
    saveButton->setObjectName(QStringLiteral("SaveB"));
    saveButton->setAccessibleName(QStringLiteral("保存"));
    printButton = new QPushButton(QStringLiteral("印刷(&R)"), this);
    printButton->setObjectName(QStringLiteral("PrintB"));
    printButton->setAccessibleName(QStringLiteral("印刷"));
    printButton->setEnabled(printService_ != nullptr);
    printSettingsButton = new QPushButton(QStringLiteral("印刷の設定(&E)…"), this);
    printSettingsButton->setObjectName(QStringLiteral("PrintSettingsB"));
    printSettingsButton->setAccessibleName(QStringLiteral("印刷の設定(E)…"));
    printSettingsButton->setEnabled(printService_ != nullptr && printService_->editSettings != nullptr);
    printSettingsButton->setAutoDefault(false);
    closeButton = new QPushButton(QStringLiteral("閉じる"), this);
    closeButton->setObjectName(QStringLiteral("CloseB"));
    closeButton->setAccessibleName(QStringLiteral("閉じる"));
    for (QPushButton* b : {saveButton, printButton, closeButton}) b->setAutoDefault(false);
    KeyboardButtons(this);
    announcer_ = new Announcer(this);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(previewLabel);
    right->addWidget(previewArea, 1);
    // The fields and the preview scroll on a small screen; the buttons stay below them.
    auto* body = new QWidget(this);
    auto* top = new QHBoxLayout(body);
    top->setContentsMargins(0, 0, 0, 0);
    // The fields keep their width; the preview takes what is left and scrolls.
    auto* fields = new QWidget(body);
    left->setContentsMargins(0, 0, 0, 0);
    fields->setLayout(left);
    fields->setMinimumWidth(fields->sizeHint().width());
    top->addWidget(fields);
    top->addLayout(right, 1);
    page_ = new QScrollArea(this);
    page_->setObjectName(QStringLiteral("Page"));
    page_->setFrameShape(QFrame::NoFrame);
    page_->setFocusPolicy(Qt::NoFocus);  // a frame, not a stop of its own
    page_->setWidgetResizable(true);
    page_->setWidget(body);
    buttonRow_ = new QHBoxLayout;
    buttonRow_->addStretch(1);
    buttonRow_->addWidget(saveButton);
    buttonRow_->addWidget(printButton);
    buttonRow_->addWidget(printSettingsButton);
    buttonRow_->addWidget(closeButton);
    auto* all = new QVBoxLayout(this);
    all->addWidget(page_, 1);
    all->addLayout(buttonRow_);

    typingPause_ = new QTimer(this);
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(kTypingPauseMs);
    connect(typingPause_, &QTimer::timeout, this, &BrailleRecordDialog::Rebuild);
    buildPoll_ = new QTimer(this);
    buildPoll_->setInterval(20);
    connect(buildPoll_, &QTimer::timeout, this, &BrailleRecordDialog::TakeBuilt);
    if (kept_ && kept_->kept) {  // what was typed for this record before
        titleField->setText(kept_->title);
        senteField->setText(kept_->sente);
        goteField->setText(kept_->gote);
        diagramsField->setText(kept_->diagrams);
        cellsPerLine->setValue(kept_->width);
        linesPerPage->setValue(kept_->lines);
        widthSet_ = kept_->widthSet;
        linesSet_ = kept_->linesSet;
    }
    for (QLineEdit* e : {titleField, senteField, goteField, diagramsField})
        connect(e, &QLineEdit::textChanged, this, [this] { ControlChanged(); });
    for (QSpinBox* s : {cellsPerLine, linesPerPage}) connect(s, &QSpinBox::valueChanged, this, [this] { ControlChanged(); });
    // A size or layout changed here is the user's; one never touched follows the core's rule.
    connect(cellsPerLine, &QSpinBox::valueChanged, this, [this] { widthSet_ = true; });
    connect(linesPerPage, &QSpinBox::valueChanged, this, [this] { linesSet_ = true; });
    connect(layoutList, &QComboBox::currentIndexChanged, this, [this] { layoutSet_ = true; });
    connect(printSettingsButton, &QPushButton::clicked, this, &BrailleRecordDialog::ShowPrintSettings);
    connect(layoutList, &QComboBox::currentIndexChanged, this, [this] { preview->SetPictureLayout(ChosenLayout()); });
    connect(saveButton, &QPushButton::clicked, this, &BrailleRecordDialog::Save);
    connect(printButton, &QPushButton::clicked, this, &BrailleRecordDialog::Print);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    for (QWidget* control : std::initializer_list<QWidget*>{titleField, senteField, goteField, diagramsField, cellsPerLine, linesPerPage})
        control->installEventFilter(this);
    for (QLineEdit* field : {titleField, senteField, goteField, diagramsField}) ReadOnFirstTab(field);
    for (QSpinBox* field : {cellsPerLine, linesPerPage}) ReadOnFirstTab(field);
    // A placeholder is read by Qt as the field's description, as if typed: the description says
    // what an empty field stands for instead (and a reason, while one stands).
    titleField->setAccessibleDescription(HintOf(titleField));
    diagramsField->setAccessibleDescription(HintOf(diagramsField));
    Rebuild();
}

BrailleRecordDialog::~BrailleRecordDialog() {
    if (kept_)
        *kept_ = {true,          titleField->text(),    senteField->text(), goteField->text(), diagramsField->text(),
                  cellsPerLine->value(), linesPerPage->value(), widthSet_,          linesSet_};
}

QSize BrailleRecordDialog::designSize() const {
    // The fields and the preview at their size, the buttons under them.
    const QMargins m = layout()->contentsMargins();
    const QSize buttons = buttonRow_->sizeHint();
    QSize body = page_->widget()->sizeHint();
    // The preview as wide as its pages and pictures, and as tall as most of a page.
    const QSize area = previewArea->sizeHint();
    const int frames = 2 * previewArea->frameWidth();
    body.setWidth(
        body.width() - area.width() +
        std::max(area.width(), preview->sizeHint().width() + previewArea->verticalScrollBar()->sizeHint().width() + frames));
    body.setHeight(body.height() - area.height() + std::max(area.height(), kPreviewHeight + frames));
    return {std::max(body.width(), buttons.width()) + m.left() + m.right(),
            body.height() + layout()->spacing() + buttons.height() + m.top() + m.bottom()};
}

void BrailleRecordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ShowPrintPaper();
    if (!fitted_) {
        fitted_ = true;
        FitToScreen();
        KeepOnScreenAfterShow(*this, [this] {
            frameAwaited_ = false;
            FitToScreen();
        });
    }
}

void BrailleRecordDialog::FitToScreen() {
    // As large as its design where the screen has room, less on a small one (the fields and
    // the preview then scroll), and on the screen, title bar included.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // On X11 the window manager frames the dialog after it is shown: until then room is kept
    // for a title bar above it, and the dialog is fitted again once its frame is known.
    const bool known = FrameKnown(*this);
    const QSize frame = known ? frameGeometry().size() - geometry().size()
                              : QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    const QRect available = screen->availableGeometry();
    const QSize fitted = FitWindow(size().expandedTo(designSize()), available, frame, QPoint(), true).size();
    // Centred over the window it was opened from, or on the screen.
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    const QPoint at = over ? over->frameGeometry().center() - QPoint(fitted.width() / 2, fitted.height() / 2) : QPoint();
    const QRect place = FitWindow(fitted, available, frame, at, over == nullptr);
    resize(place.size());
    move(place.topLeft() + (known ? QPoint() : QPoint(0, frame.height())));
    frameAwaited_ = !known;
}

bool BrailleRecordDialog::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (frameAwaited_ &&
        (type == QEvent::Paint || type == QEvent::WindowActivate || type == QEvent::Move || type == QEvent::Resize) &&
        FrameKnown(*this)) {
        frameAwaited_ = false;
        QMetaObject::invokeMethod(this, [this] { FitToScreen(); }, Qt::QueuedConnection);
    }
    return QDialog::event(event);
}

void BrailleRecordDialog::ShowPrintPaper() {
    if (!printService_) {
        printPaper->setText(QStringLiteral("―"));
        printPaper->setAccessibleName(QStringLiteral("印刷の用紙（印刷の設定で選びます） なし"));
        return;
    }
    const auto model = static_cast<size_t>(printService_->settings().model);
    printPaper->setText(
        QString::fromUtf8(vorn::ModelNames[model].data(), static_cast<qsizetype>(vorn::ModelNames[model].size())));
    // Its name is read on focus, not its text: the name says the embosser.
    printPaper->setAccessibleName(QStringLiteral("印刷の用紙（印刷の設定で選びます） %1").arg(printPaper->text()));
}

QString BrailleRecordDialog::HintOf(const QWidget* control) const {
    if (control == titleField) return QStringLiteral("空欄のときは きふ");
    if (control == diagramsField) return QStringLiteral("空欄のときは図を入れません");
    return {};
}

QString BrailleRecordDialog::problem() const { return doc_ || pending_ ? QString() : message->text(); }

vorn::Layout BrailleRecordDialog::ChosenLayout() const { return kLayouts[std::max(0, layoutList->currentIndex())]; }

vorn::BrailleRecordRequest BrailleRecordDialog::Request(vorn::BrailleOutput output) const {
    vorn::BrailleRecordRequest request;
    request.face = vorn::BrailleFace::Dialog;
    request.output = output;
    request.title = titleField->text().toStdString();
    request.sente = senteField->text().toStdString();
    request.gote = goteField->text().toStdString();
    request.diagrams = vorn::DiagramsOf(diagramsField->text().trimmed().toStdString());
    if (widthSet_ || output == vorn::BrailleOutput::Text) request.width = cellsPerLine->value();
    if (linesSet_ || output == vorn::BrailleOutput::Text) request.lines = linesPerPage->value();
    // The paper chosen here is that of the pages saved as .rvl (and of the diagrams' pictures
    // beside a text); .rvi pages are IJ and the embosser's pages its paper.
    if (layoutSet_ && (output == vorn::BrailleOutput::Rvl || output == vorn::BrailleOutput::Text)) request.layout = ChosenLayout();
    return request;
}

QString BrailleRecordDialog::SizeProblem() const {
    for (const auto& [spin, name] : {std::pair{cellsPerLine, "1行のマス数"}, std::pair{linesPerPage, "1頁の行数"}})
        if (const auto* size = static_cast<const SizeSpin*>(spin); !size->inRange())
            return OutOfRange(QString::fromUtf8(name), *size);
    return {};
}

QWidget* BrailleRecordDialog::FieldAtFault() const {
    // A size out of its range, then the core's checks in their order: the page, the title and
    // the names, the diagrams.
    if (!static_cast<const SizeSpin*>(cellsPerLine)->inRange()) return cellsPerLine;
    if (!static_cast<const SizeSpin*>(linesPerPage)->inRange()) return linesPerPage;
    if (!vorn::CheckBraillePage(Request(vorn::BrailleOutput::Text))) return cellsPerLine;
    for (QLineEdit* field : {titleField, senteField, goteField})
        if (!vorn::CheckKanaText(field->text().toStdString())) return field;
    return diagramsField;
}

void BrailleRecordDialog::ControlChanged() {
    pending_ = true;
    typingPause_->start();
}

void BrailleRecordDialog::Rebuild() {
    typingPause_->stop();
    pending_ = true;
    ++rebuilds_;
    // A size out of its range is kept as typed and said until it is mended.
    if (const QString size = SizeProblem(); !size.isEmpty()) {
        queued_.reset();
        ShowDocument({nullptr, size, FieldAtFault()});
        return;
    }
    // The text at the size the controls show, checked by the core's request.
    const vorn::Result<vorn::BrailleRequestChoice> choice =
        vorn::CheckBrailleRequest(*record_, Request(vorn::BrailleOutput::Text));
    if (!choice) {
        queued_.reset();
        ShowDocument({nullptr, ToQString(choice.error().detail), FieldAtFault()});
    } else {
        StartBuild(choice->options);
    }
}

void BrailleRecordDialog::StartBuild(const vorn::BrailleOptions& options) {
    if (building_) {
        queued_ = options;  // made once the one under way has ended
        return;
    }
    buildOf_ = rebuilds_;
    building_.emplace([record = record_, options, width = static_cast<QWidget*>(cellsPerLine)] {
        Built built;
        vorn::CheckedBrailleDocument checked = vorn::BuildCheckedBrailleDocument(*record, options);
        if (!checked.fits) {
            built.trouble = ToQString(vorn::ErrorText(checked.fits.error()));
            built.at = width;  // only named here, not touched off the window's thread
            return built;
        }
        built.doc = std::make_shared<const vorn::BrailleDocument>(std::move(checked.doc));
        return built;
    });
    buildTime_.start();
    buildPoll_->start();
}

void BrailleRecordDialog::TakeBuilt() {
    if (!building_) {
        buildPoll_->stop();
        return;
    }
    if (!building_->Done()) {
        // A long record: what is under way is said once it takes a while.
        const QString making = QStringLiteral("点訳を作っています…");
        if ((buildOf_ == rebuilds_ || queued_) && buildTime_.elapsed() >= busy_work::QuietTime().count() &&
            message->text() != making) {
            message->setText(making);
            message->setAccessibleName(making);
        }
        return;
    }
    BackgroundWork<Built> done = std::move(*building_);
    building_.reset();
    if (queued_) {
        // Newer options came while it was under way: its document is dropped.
        StartBuild(*std::exchange(queued_, std::nullopt));
        return;
    }
    buildPoll_->stop();
    // Dropped too when the controls have changed since (what cannot be written was shown, or
    // the pause in typing runs).
    if (buildOf_ != rebuilds_ || typingPause_->isActive()) return;
    ShowDocument(done.Take());
}

bool BrailleRecordDialog::FinishRebuild() {
    if (typingPause_->isActive()) Rebuild();
    if (!pending_) return true;
    if (queued_) {
        // The newest options now, without waiting for the older document under way.
        building_.reset();
        StartBuild(*std::exchange(queued_, std::nullopt));
    }
    if (!building_) return false;
    const BackgroundWork<Built> work = *building_;
    if (!RunBusy<bool>(this, QStringLiteral("点訳を作っています…"), [work] {
            work.Wait();
            return true;
        }))
        return false;
    TakeBuilt();
    return !pending_;
}

void BrailleRecordDialog::ShowDocument(Built built) {
    pending_ = false;
    doc_ = std::move(built.doc);
    if (!doc_)
        message->setText(built.trouble);
    else
        message->setText(CountText(*doc_));
    message->setAccessibleName(message->text());
    preview->SetDocument(doc_);
    // What cannot be written is the description of the control that holds it, read with it; a
    // new one is said at once, wherever the focus is. 保存 and 印刷 stay in the Tab order and
    // point at it.
    const QString standing = faultAt_ ? faultAt_->accessibleDescription() : QString();
    QWidget* at = doc_ ? nullptr : built.at;
    if (faultAt_ && faultAt_ != at) faultAt_->setAccessibleDescription(HintOf(faultAt_));
    if (at) at->setAccessibleDescription(built.trouble);
    faultAt_ = at;
    if (at && built.trouble != standing) {
        Alert(announcer_, built.trouble);
    } else if (countOnShow_) {
        SayCountIfChanged();
    }
}

void BrailleRecordDialog::PointAtProblem() {
    if (!faultAt_) return;
    faultAt_->setFocus(Qt::OtherFocusReason);
    Alert(announcer_, faultAt_->accessibleDescription());
}

void BrailleRecordDialog::SayCountIfChanged() {
    countOnShow_ = false;
    if (!doc_) return;  // what cannot be written was said instead
    const QString count = CountText(*doc_);
    if (countAtEntry_ && count != *countAtEntry_) announcer_->Say(count);  // not the first document
    countAtEntry_ = count;
}

bool BrailleRecordDialog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            // Alt with a character is a button's key or nothing: never typed into the field
            // (Ctrl+Alt is AltGr on Windows, which types).
            const auto* key = static_cast<QKeyEvent*>(event);
            return (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) == Qt::AltModifier && !key->text().isEmpty();
        }
        case QEvent::FocusIn:
            // A control left before its document was shown keeps its count to compare.
            if (!countOnShow_)
                countAtEntry_ = doc_ ? std::optional(CountText(*doc_)) : faultAt_ ? std::optional(QString()) : std::nullopt;
            break;
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
            countOnShow_ = true;
            if (!pending_) SayCountIfChanged();
            break;
        }
        default: break;
    }
    return QDialog::eventFilter(watched, event);
}

std::shared_ptr<const vorn::BrailleDocument> BrailleRecordDialog::DocumentFor(const vorn::BrailleRecordRequest& request,
                                                                              vorn::Layout& layout) {
    const vorn::Result<vorn::BrailleRequestChoice> choice = vorn::CheckBrailleRequest(*record_, request);
    if (!choice) {
        prompts_.Warning(ToQString(choice.error().detail));
        return nullptr;
    }
    layout = choice->layout;
    if (choice->options.width == doc_->width && choice->options.lines == doc_->lines) return doc_;
    // Another page (the one the picture or the embosser holds): made as the preview's is.
    const std::optional<Built> built =
        RunBusy<Built>(this, QStringLiteral("点訳を作っています…"), [record = record_, options = choice->options] {
            Built made;
            vorn::CheckedBrailleDocument checked = vorn::BuildCheckedBrailleDocument(*record, options);
            if (!checked.fits)
                made.trouble = ToQString(vorn::ErrorText(checked.fits.error()));
            else
                made.doc = std::make_shared<const vorn::BrailleDocument>(std::move(checked.doc));
            return made;
        });
    if (built && !built->doc) prompts_.Warning(built->trouble);
    return built ? built->doc : nullptr;
}

void BrailleRecordDialog::Save() {
    if (!FinishRebuild()) return;
    if (!doc_) return PointAtProblem();
    // The extension each filter of the dialog stands for, in its order.
    const QStringList kinds = {QStringLiteral("txt"), QStringLiteral("brf"), QStringLiteral("pef"), QStringLiteral("rvl"),
                               QStringLiteral("rvi")};
    auto name = [](const std::string& path) { return QFileInfo(FileNameFromBytes(path)).fileName(); };
    auto doc = doc_;
    auto record = record_;
    std::shared_ptr<vorn::FileSet> files;
    bool pages = false;
    vorn::Layout layout = vorn::Layout::A4;
    std::string saved;  // the name chosen, as the files are named from it
    for (;;) {
        // The dialog starts with the kind saved last.
        const int start = std::max(static_cast<int>(kinds.indexOf(prompts_.brailleType)), 0);
        int chosen = start;
        QString path =
            prompts_.SaveFileName(QStringLiteral("棋譜の点訳を保存"),
                                  QStringLiteral("点字テキスト (*.txt)|*.txt|点字ＢＲＦ (*.brf)|*.brf|ＰＥＦ (*.pef)|*.pef|"
                                                 "点図の頁 Ａ４・Ｂ５ (*.rvl)|*.rvl|点図の頁 ＩＪ (*.rvi)|*.rvi"),
                                  &chosen);
        if (path.isEmpty()) return;
        // A name typed with a known extension keeps its kind; any other takes the chosen filter's.
        const QString typed = QFileInfo(path).suffix().toLower();
        const QString ext = kinds.contains(typed) ? typed : kinds.value(chosen, kinds[start]);
        if (ext != typed) path += u'.' + ext;
        prompts_.brailleType = ext;
        pages = ext == QStringLiteral("rvl") || ext == QStringLiteral("rvi");
        doc = DocumentFor(Request(ext == QStringLiteral("rvl")   ? vorn::BrailleOutput::Rvl
                                  : ext == QStringLiteral("rvi") ? vorn::BrailleOutput::Rvi
                                                                 : vorn::BrailleOutput::Text),
                          layout);
        if (!doc) return;
        saved = FileNameBytes(path);
        files = std::make_shared<vorn::FileSet>(vorn::BrailleRecordFileSet(*doc, *record, saved, layout));
        // Every file of the set that would be replaced, asked about once.
        QStringList existing;
        for (const vorn::FileSet::Entry& file : files->files)
            if (QFileInfo::exists(FileNameFromBytes(file.path))) existing << name(file.path);
        if (existing.isEmpty()) break;
        const int shown = 3;
        const QString question =
            existing.size() == 1 ? QStringLiteral("同名のファイルが存在します（%1）。上書きしますか？").arg(existing.front())
                                 : QStringLiteral("同名のファイルが存在します（%1 ファイル：%2%3）。すべて上書きしますか？")
                                       .arg(QString::number(existing.size()), existing.mid(0, shown).join(QStringLiteral("、")),
                                            existing.size() > shown ? QStringLiteral(" …") : QString());
        const auto answer = prompts_.Question(question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) break;
        if (answer != QMessageBox::No) return;
    }
    // Written off the window's thread, each file made as its turn comes; the document and the
    // record are held until the writing ends, whatever the controls do meanwhile.
    files->bytes = [doc, record, make = std::move(files->bytes)](size_t i) { return make(i); };
    const size_t count = files->files.size();
    const vorn::Result<void> done = RunStoppable<vorn::Result<void>>(
        this, QStringLiteral("棋譜の点訳を保存しています（%1 / %2 ファイル）"), [files](busy_work::Progress& progress) {
            return vorn::WriteFileSet(*files, [&](size_t n, size_t total) { return progress.Report(n, total); });
        });
    // What was saved, by name: the text and its diagrams, or the pages from the first; and the
    // pictures of an earlier, longer save under the same names, which stay.
    const QString more = count > 2 || (pages && count > 1) ? QStringLiteral(" …") : QString();
    QString earlier;
    if (done)
        if (const std::vector<std::string> left = vorn::EarlierPicturesBeyond(*doc, saved, layout); !left.empty())
            earlier = u'\n' + ToQString(vorn::EarlierPicturesText(left));
    if (done && pages)
        prompts_.Information(QStringLiteral("点図の頁 %1 枚（%2%3）を保存しました。")
                                 .arg(QString::number(count), name(files->files.front().path), more) +
                             earlier);
    else if (done && count == 1)
        prompts_.Information(QStringLiteral("%1 を保存しました。").arg(name(files->files.front().path)) + earlier);
    else if (done)
        prompts_.Information(
            QStringLiteral("%1 と 図 %2 枚（%3%4）を保存しました。")
                .arg(name(files->files.front().path), QString::number(count - 1), name(files->files[1].path), more) +
            earlier);
    else if (done.error().kind == vorn::ErrorKind::Cancelled)
        prompts_.Information(QStringLiteral("棋譜の点訳の保存を取り消しました。前のファイルはそのままです。"));
    else
        prompts_.Warning(QStringLiteral("棋譜の点訳を保存できませんでした。\n") + ToQString(vorn::ErrorText(done.error())));
}

void BrailleRecordDialog::Print() {
    if (!printService_ || !FinishRebuild()) return;
    if (!doc_) return PointAtProblem();
    vorn::BrailleRecordRequest request = Request(vorn::BrailleOutput::Embosser);
    request.embosser = printService_->settings().model;
    vorn::Layout paper = vorn::Layout::IJ;
    const auto doc = DocumentFor(request, paper);
    if (!doc) return;
    PrintJob job;
    job.kind = PrintKind::Pages;
    job.progressParent = this;
    int n = 0;
    for (const vorn::TactilePage& page : vorn::TactilePages(*doc)) {
        vorn::EmbossItem item;
        item.number = ++n;
        item.draw = [doc, record = record_, page](vorn::Tenzu& t, vorn::Layout layout) {
            vorn::RenderTactilePage(*doc, *record, page, t, layout);
        };
        job.items.push_back(std::move(item));
    }
    printService_->Print(std::move(job));
    ShowPrintPaper();
}

void BrailleRecordDialog::ShowPrintSettings() {
    if (!printService_ || !printService_->editSettings || printService_->RunActive()) return;
    // The settings' dialog, modal above this one, until it is closed.
    printService_->editSettings();
    activateWindow();
    printSettingsButton->setFocus(Qt::OtherFocusReason);
}
