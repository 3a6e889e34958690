#include "kifu_form.h"

#include <algorithm>

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "accessibility.h"
#include "load_input.h"
#include "tactile/braille_pages.h"
#include "dialog_util.h"
#include "tactile/embosser_stream.h"
#include "print_form.h"
#include "prompts.h"
#include "io/text_decode.h"

namespace {

QString Text(std::u32string_view text) { return ToQString(vorn::EncodeUtf8(text)); }

// The kana readings of a page, one line each, for a screen reader.
QString Reading(const vorn::BrailleDocument& doc) {
    QStringList lines;
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        lines << QStringLiteral("%1 頁").arg(p + 1);
        for (const vorn::BrailleLine& line : doc.pages[p])
            if (!line.text.empty()) lines << Text(line.text).trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

constexpr const char* kLayoutNames[] = {"Ａ４", "Ｂ５", "ＩＪ（インクジェット）"};
constexpr vorn::Layout kLayouts[] = {vorn::Layout::A4, vorn::Layout::B5, vorn::Layout::IJ};

}  // namespace

BraillePreview::BraillePreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Preview"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("点訳のプレビュー"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void BraillePreview::SetDocument(std::shared_ptr<const vorn::BrailleDocument> doc) {
    doc_ = std::move(doc);
    setAccessibleDescription(doc_ ? Reading(*doc_) : QString());
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize BraillePreview::sizeHint() const {
    if (!doc_) return {2 * kMargin + 32 * kStep, 200};
    const int pageHeight = doc_->lines * kLine;
    return {2 * kMargin + doc_->width * kStep, kMargin + static_cast<int>(doc_->pages.size()) * (pageHeight + kPageGap)};
}

void BraillePreview::paintEvent(QPaintEvent*) {
    if (!doc_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    const int pageHeight = doc_->lines * kLine;
    for (size_t p = 0; p < doc_->pages.size(); ++p) {
        const int top = kMargin + static_cast<int>(p) * (pageHeight + kPageGap);
        painter.setPen(QColor(0xB0, 0xB0, 0xB0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(kMargin / 2, top - 4, doc_->width * kStep + kMargin, pageHeight + 4);
        for (size_t l = 0; l < doc_->pages[p].size(); ++l) {
            const vorn::BrailleLine& line = doc_->pages[p][l];
            const int y = top + static_cast<int>(l) * kLine;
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
            if (!line.text.empty()) {
                painter.setPen(QColor(0x20, 0x40, 0xA0));
                // The reading under the cells, its characters under theirs as far as they go.
                painter.drawText(QPointF(kMargin, y + 3 * kDot + 12), Text(line.text));
            }
        }
    }
}

TKifuForm::TKifuForm(QWidget* parent, vorn::GameRecord record, Prompts& prompts, TPrintForm* printForm)
    : QDialog(parent),
      record_(std::make_shared<const vorn::GameRecord>(std::move(record))),
      prompts_(prompts),
      printForm_(printForm) {
    setObjectName(QStringLiteral("TKifuForm"));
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
    cellsPerLine = new QSpinBox(this);
    cellsPerLine->setRange(vorn::kMinBrailleWidth, vorn::kMaxBrailleWidth);
    cellsPerLine->setValue(vorn::kDefaultBrailleWidth);
    row("WidthSpin", QStringLiteral("1行のマス数(&W)"), cellsPerLine, QStringLiteral("1行のマス数"));
    linesPerPage = new QSpinBox(this);
    linesPerPage->setRange(vorn::kMinBrailleLines, vorn::kMaxBrailleLines);
    linesPerPage->setValue(vorn::kDefaultBrailleLines);
    row("LinesSpin", QStringLiteral("1頁の行数（頁番号の行を含む）(&L)"), linesPerPage, QStringLiteral("1頁の行数"));
    layoutList = new QComboBox(this);
    for (const char* name : kLayoutNames) layoutList->addItem(QString::fromUtf8(name));
    row("LayoutCB", QStringLiteral("図と頁の点図(&Y)"), layoutList, QStringLiteral("図と頁の点図のレイアウト"));
    message = new QLabel(this);
    message->setObjectName(QStringLiteral("MessageLabel"));
    message->setWordWrap(true);
    form->addRow(message);

    previewArea = new QScrollArea(this);
    previewArea->setObjectName(QStringLiteral("PreviewArea"));
    previewArea->setAccessibleName(QStringLiteral("点訳のプレビュー"));
    preview = new BraillePreview(previewArea);
    previewArea->setWidget(preview);
    previewArea->setMinimumSize(2 * BraillePreview::kMargin + 32 * BraillePreview::kStep + 24, 360);
    auto* previewLabel = new QLabel(QStringLiteral("プレビュー（点と読み）(&P)"), this);
    previewLabel->setObjectName(QStringLiteral("PreviewLabel"));
    previewLabel->setBuddy(preview);

    saveButton = new QPushButton(QStringLiteral("保存(&A)…"), this);
    saveButton->setObjectName(QStringLiteral("SaveB"));
    saveButton->setAccessibleName(QStringLiteral("保存"));
    printButton = new QPushButton(QStringLiteral("印刷(&R)"), this);
    printButton->setObjectName(QStringLiteral("PrintB"));
    printButton->setAccessibleName(QStringLiteral("印刷"));
    printButton->setEnabled(printForm_ != nullptr);
    closeButton = new QPushButton(QStringLiteral("閉じる"), this);
    closeButton->setObjectName(QStringLiteral("CloseB"));
    closeButton->setAccessibleName(QStringLiteral("閉じる"));
    for (QPushButton* b : {saveButton, printButton, closeButton}) b->setAutoDefault(false);
    KeyboardButtons(this);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(previewLabel);
    right->addWidget(previewArea, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(printButton);
    buttons->addWidget(closeButton);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(buttons);

    for (QLineEdit* e : {titleField, senteField, goteField, diagramsField})
        connect(e, &QLineEdit::textChanged, this, [this] { Rebuild(); });
    for (QSpinBox* s : {cellsPerLine, linesPerPage}) connect(s, &QSpinBox::valueChanged, this, [this] { Rebuild(); });
    connect(saveButton, &QPushButton::clicked, this, &TKifuForm::SaveBClick);
    connect(printButton, &QPushButton::clicked, this, &TKifuForm::PrintBClick);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    Rebuild();
}

TKifuForm::~TKifuForm() = default;

QString TKifuForm::problem() const { return doc_ ? QString() : message->text(); }

vorn::Layout TKifuForm::ChosenLayout() const { return kLayouts[std::max(0, layoutList->currentIndex())]; }

void TKifuForm::Rebuild() {
    vorn::BrailleOptions options;
    QString trouble;
    auto kana = [&](QLineEdit* edit, const QString& what, std::u32string& out) {
        const vorn::Result<std::u32string> text = vorn::CheckKanaText(edit->text().toStdString());
        if (text)
            out = *text;
        else if (trouble.isEmpty())
            trouble = what + QStringLiteral("：") + ToQString(vorn::ErrorText(text.error()));
    };
    kana(titleField, QStringLiteral("題名"), options.title);
    kana(senteField, QStringLiteral("先手・下手の名前"), options.sente);
    kana(goteField, QStringLiteral("後手・上手の名前"), options.gote);
    const int last = static_cast<int>(record_->moves.size());
    const QString list = diagramsField->text().trimmed();
    if (!list.isEmpty() && trouble.isEmpty()) {
        if (!vorn::ParseMoveNumbers(list.toStdString(), last, options.diagrams))
            trouble = QStringLiteral("図を入れる手は 0,30,last や 0-60/10 の形で書いてください。");
        for (const int n : options.diagrams)
            if (n > last && trouble.isEmpty())
                trouble = QStringLiteral("%1手目の局面はありません（%2 手まで）。").arg(n).arg(last);
    }
    options.width = cellsPerLine->value();
    options.lines = linesPerPage->value();
    if (!trouble.isEmpty()) {
        doc_.reset();
        message->setText(trouble);
    } else {
        doc_ = std::make_shared<const vorn::BrailleDocument>(vorn::BuildBrailleDocument(*record_, options));
        message->setText(QStringLiteral("%1 頁、図 %2 枚").arg(doc_->pages.size()).arg(doc_->diagrams.size()));
    }
    message->setAccessibleName(message->text());
    preview->SetDocument(doc_);
    saveButton->setEnabled(doc_ != nullptr);
    printButton->setEnabled(doc_ != nullptr && printForm_ != nullptr);
}

bool TKifuForm::FitsLayout(vorn::Layout layout) {
    const vorn::BraillePageGeometry g = vorn::BraillePageGeometryOf(layout);
    if (doc_->width <= g.width && doc_->lines <= g.lines) return true;
    prompts_.Warning(QStringLiteral("この点図の頁に入るのは 1 行 %1 マス、%2 行までです。マス数と行数を小さくしてください。")
                         .arg(g.width)
                         .arg(g.lines));
    return false;
}

void TKifuForm::SaveBClick() {
    if (!doc_) return;
    QString path;
    for (;;) {
        path = prompts_.SaveFileName(QStringLiteral("棋譜の点訳を保存"),
                                     QStringLiteral("点字テキスト (*.txt)|*.txt|点字ＢＲＦ (*.brf)|*.brf|ＰＥＦ (*.pef)|*.pef|"
                                                    "点図の頁 Ａ４・Ｂ５ (*.rvl)|*.rvl|点図の頁 ＩＪ (*.rvi)|*.rvi"));
        if (path.isEmpty()) return;
        const QString ext = QFileInfo(path).suffix().toLower();
        if (!QStringList{QStringLiteral("txt"), QStringLiteral("brf"), QStringLiteral("pef"), QStringLiteral("rvl"),
                         QStringLiteral("rvi")}
                 .contains(ext))
            path += QStringLiteral(".txt");
        if (!QFileInfo::exists(path)) break;
        const auto answer = prompts_.Question(QStringLiteral("同名のファイルが存在します。上書きしますか？"),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) break;
        if (answer != QMessageBox::No) return;
    }
    const QString ext = QFileInfo(path).suffix().toLower();
    vorn::Layout layout = ChosenLayout();
    if (ext == QStringLiteral("rvi")) layout = vorn::Layout::IJ;
    if (ext == QStringLiteral("rvl") && layout == vorn::Layout::IJ) layout = vorn::Layout::A4;
    if ((ext == QStringLiteral("rvl") || ext == QStringLiteral("rvi")) && !FitsLayout(layout)) return;
    const vorn::NamedFiles files = vorn::BrailleRecordFiles(*doc_, *record_, path.toStdString(), layout);
    const vorn::Result<void> done = vorn::WriteFilesTogether(files);
    if (done)
        prompts_.Information(files.size() == 1 ? QStringLiteral("棋譜の点訳を保存しました。")
                                               : QStringLiteral("棋譜の点訳を保存しました（%1 ファイル）。").arg(files.size()));
    else
        prompts_.Warning(QStringLiteral("棋譜の点訳を保存できませんでした。\n") + ToQString(vorn::ErrorText(done.error())));
}

void TKifuForm::PrintBClick() {
    if (!doc_ || !printForm_) return;
    const auto model = static_cast<vorn::EmbosserModel>(printForm_->settings.ModelIndex);
    if (!FitsLayout(vorn::ModelLayout(model))) return;
    std::vector<PrintRunItem> pages;
    int n = 0;
    for (const vorn::TactilePage& page : vorn::TactilePages(*doc_)) {
        PrintRunItem item;
        item.number = ++n;
        item.draw = [doc = doc_, record = record_, page](vorn::Tenzu& t, vorn::Layout layout) {
            vorn::RenderTactilePage(*doc, *record, page, t, layout);
        };
        pages.push_back(std::move(item));
    }
    printForm_->PrintPages(this, std::move(pages));
}
