#include "kifu_form.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "busy_work.h"
#include "accessibility.h"
#include "load_input.h"
#include "tactile/braille_pages.h"
#include "dialog_util.h"
#include "file_names.h"
#include "tactile/embosser_stream.h"
#include "print_form.h"
#include "prompts.h"
#include "io/text_decode.h"

namespace {

QString Text(std::u32string_view text) { return ToQString(vorn::EncodeUtf8(text)); }

// The kana readings of a page, one line each, for a screen reader: "N 頁" stands for the page
// line.
QString Reading(const vorn::BrailleDocument& doc) {
    QStringList lines;
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        lines << QStringLiteral("%1 頁").arg(p + 1);
        for (size_t l = 1; l < doc.pages[p].size(); ++l)
            if (!doc.pages[p][l].text.empty()) lines << Text(doc.pages[p][l].text).trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

// Ends a loop when the widget it watches is hidden.
class HideWatch : public QObject {
public:
    explicit HideWatch(QEventLoop& loop) : loop_(loop) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) loop_.quit();
        return false;
    }

private:
    QEventLoop& loop_;
};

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

void BraillePreview::SetDocument(std::shared_ptr<const vorn::BrailleDocument> doc, const QString& reading) {
    doc_ = std::move(doc);
    setAccessibleDescription(reading);
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize BraillePreview::sizeHint() const {
    if (!doc_) return {2 * kMargin + 32 * kStep, 200};
    const int pageHeight = doc_->lines * kLine;
    return {2 * kMargin + doc_->width * kStep, kMargin + static_cast<int>(doc_->pages.size()) * (pageHeight + kPageGap)};
}

void BraillePreview::paintEvent(QPaintEvent* event) {
    if (!doc_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    const int pageHeight = doc_->lines * kLine;
    // Only the pages and lines that meet the area to paint are drawn (a long record has
    // thousands of pages, the window shows two), each with a few pixels to spare for its frame,
    // its dots and its reading.
    const QRect area = event->rect();
    const int pageStep = pageHeight + kPageGap;
    const auto firstPage = static_cast<size_t>(std::max(0, (area.top() - kMargin - pageStep) / pageStep));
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
            if (!line.text.empty()) {
                painter.setPen(QColor(0x20, 0x40, 0xA0));
                // The reading under the cells, its characters under theirs as far as they go.
                painter.drawText(QPointF(kMargin, y + 3 * kDot + 12), Text(line.text));
            }
        }
    }
}

TKifuForm::TKifuForm(QWidget* parent, vorn::GameRecord record, Prompts& prompts, TPrintForm* printForm,
                     std::shared_ptr<KifuFormFields> kept)
    : QDialog(parent),
      record_(std::make_shared<const vorn::GameRecord>(std::move(record))),
      prompts_(prompts),
      printForm_(printForm),
      kept_(std::move(kept)) {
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
    printSettingsButton = new QPushButton(QStringLiteral("印刷の設定(&E)…"), this);
    printSettingsButton->setObjectName(QStringLiteral("PrintSettingsB"));
    printSettingsButton->setAccessibleName(QStringLiteral("印刷の設定(E)…"));
    printSettingsButton->setEnabled(printForm_ != nullptr);
    printSettingsButton->setAutoDefault(false);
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
    buttons->addWidget(printSettingsButton);
    buttons->addWidget(closeButton);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(buttons);

    typingPause_ = new QTimer(this);
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(kTypingPauseMs);
    connect(typingPause_, &QTimer::timeout, this, &TKifuForm::Rebuild);
    buildPoll_ = new QTimer(this);
    buildPoll_->setInterval(20);
    connect(buildPoll_, &QTimer::timeout, this, &TKifuForm::TakeBuilt);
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
    connect(printSettingsButton, &QPushButton::clicked, this, &TKifuForm::PrintSettingsBClick);
    connect(saveButton, &QPushButton::clicked, this, &TKifuForm::SaveBClick);
    connect(printButton, &QPushButton::clicked, this, &TKifuForm::PrintBClick);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    Rebuild();
}

TKifuForm::~TKifuForm() {
    if (kept_)
        *kept_ = {true,          titleField->text(),    senteField->text(), goteField->text(), diagramsField->text(),
                  cellsPerLine->value(), linesPerPage->value(), widthSet_,          linesSet_};
}

QString TKifuForm::problem() const { return doc_ || pending_ ? QString() : message->text(); }

vorn::Layout TKifuForm::ChosenLayout() const { return kLayouts[std::max(0, layoutList->currentIndex())]; }

vorn::BrailleRecordRequest TKifuForm::Request(vorn::BrailleOutput output) const {
    vorn::BrailleRecordRequest request;
    request.face = vorn::BrailleFace::Dialog;
    request.output = output;
    request.title = titleField->text().toStdString();
    request.sente = senteField->text().toStdString();
    request.gote = goteField->text().toStdString();
    request.diagrams = diagramsField->text().trimmed().toStdString();
    if (widthSet_ || output == vorn::BrailleOutput::Text) request.width = cellsPerLine->value();
    if (linesSet_ || output == vorn::BrailleOutput::Text) request.lines = linesPerPage->value();
    if (layoutSet_) request.layout = ChosenLayout();
    return request;
}

void TKifuForm::ControlChanged() {
    pending_ = true;
    typingPause_->start();
}

void TKifuForm::Rebuild() {
    typingPause_->stop();
    pending_ = true;
    ++rebuilds_;
    // The text at the size the controls show, checked by the core's request.
    const vorn::Result<vorn::BrailleRequestChoice> choice =
        vorn::CheckBrailleRequest(*record_, Request(vorn::BrailleOutput::Text));
    if (!choice) {
        queued_.reset();
        ShowDocument({nullptr, QString(), ToQString(choice.error().detail)});
    } else {
        StartBuild(choice->options);
    }
}

void TKifuForm::StartBuild(const vorn::BrailleOptions& options) {
    if (building_) {
        queued_ = options;  // made once the one under way has ended
        return;
    }
    buildOf_ = rebuilds_;
    building_.emplace([record = record_, options] {
        Built built;
        if (const vorn::Result<void> fits = vorn::CheckBrailleWidth(*record, options); !fits) {
            built.trouble = ToQString(vorn::ErrorText(fits.error()));
            return built;
        }
        built.doc = std::make_shared<const vorn::BrailleDocument>(vorn::BuildBrailleDocument(*record, options));
        built.reading = Reading(*built.doc);
        return built;
    });
    buildTime_.start();
    buildPoll_->start();
}

void TKifuForm::TakeBuilt() {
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

bool TKifuForm::FinishRebuild() {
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

void TKifuForm::ShowDocument(Built built) {
    pending_ = false;
    doc_ = std::move(built.doc);
    if (!doc_)
        message->setText(built.trouble);
    else
        message->setText(QStringLiteral("%1 頁、図 %2 枚").arg(doc_->pages.size()).arg(doc_->diagrams.size()));
    message->setAccessibleName(message->text());
    preview->SetDocument(doc_, built.reading);
    saveButton->setEnabled(doc_ != nullptr);
    printButton->setEnabled(doc_ != nullptr && printForm_ != nullptr);
}

std::shared_ptr<const vorn::BrailleDocument> TKifuForm::DocumentFor(const vorn::BrailleRecordRequest& request,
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
            if (const vorn::Result<void> fits = vorn::CheckBrailleWidth(*record, options); !fits)
                made.trouble = ToQString(vorn::ErrorText(fits.error()));
            else
                made.doc = std::make_shared<const vorn::BrailleDocument>(vorn::BuildBrailleDocument(*record, options));
            return made;
        });
    if (built && !built->doc) prompts_.Warning(built->trouble);
    return built ? built->doc : nullptr;
}

void TKifuForm::SaveBClick() {
    if (!FinishRebuild() || !doc_) return;
    // The extension each filter of the dialog stands for, in its order.
    const QStringList kinds = {QStringLiteral("txt"), QStringLiteral("brf"), QStringLiteral("pef"), QStringLiteral("rvl"),
                               QStringLiteral("rvi")};
    auto name = [](const std::string& path) { return QFileInfo(FileNameFromBytes(path)).fileName(); };
    auto doc = doc_;
    auto record = record_;
    std::shared_ptr<vorn::FileSet> files;
    bool pages = false;
    for (;;) {
        int chosen = -1;
        QString path =
            prompts_.SaveFileName(QStringLiteral("棋譜の点訳を保存"),
                                  QStringLiteral("点字テキスト (*.txt)|*.txt|点字ＢＲＦ (*.brf)|*.brf|ＰＥＦ (*.pef)|*.pef|"
                                                 "点図の頁 Ａ４・Ｂ５ (*.rvl)|*.rvl|点図の頁 ＩＪ (*.rvi)|*.rvi"),
                                  &chosen);
        if (path.isEmpty()) return;
        // A name typed with a known extension keeps its kind; any other takes the chosen filter's.
        const QString typed = QFileInfo(path).suffix().toLower();
        const QString ext = kinds.contains(typed) ? typed : kinds.value(chosen, kinds.front());
        if (ext != typed) path += u'.' + ext;
        pages = ext == QStringLiteral("rvl") || ext == QStringLiteral("rvi");
        vorn::Layout layout = vorn::Layout::A4;
        doc = DocumentFor(Request(ext == QStringLiteral("rvl")   ? vorn::BrailleOutput::Rvl
                                  : ext == QStringLiteral("rvi") ? vorn::BrailleOutput::Rvi
                                                                 : vorn::BrailleOutput::Text),
                          layout);
        if (!doc) return;
        files = std::make_shared<vorn::FileSet>(vorn::BrailleRecordFileSet(*doc, *record, FileNameBytes(path), layout));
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
    // What was saved, by name: the text and its diagrams, or the pages from the first.
    const QString more = count > 2 || (pages && count > 1) ? QStringLiteral(" …") : QString();
    if (done && pages)
        prompts_.Information(QStringLiteral("点図の頁 %1 枚（%2%3）を保存しました。")
                                 .arg(QString::number(count), name(files->files.front().path), more));
    else if (done && count == 1)
        prompts_.Information(QStringLiteral("%1 を保存しました。").arg(name(files->files.front().path)));
    else if (done)
        prompts_.Information(
            QStringLiteral("%1 と 図 %2 枚（%3%4）を保存しました。")
                .arg(name(files->files.front().path), QString::number(count - 1), name(files->files[1].path), more));
    else if (vorn::ErrorText(done.error()) == vorn::kWriteCancelledText)
        prompts_.Information(QStringLiteral("棋譜の点訳の保存を取り消しました。前のファイルはそのままです。"));
    else
        prompts_.Warning(QStringLiteral("棋譜の点訳を保存できませんでした。\n") + ToQString(vorn::ErrorText(done.error())));
}

void TKifuForm::PrintBClick() {
    if (!printForm_ || !FinishRebuild() || !doc_) return;
    vorn::BrailleRecordRequest request = Request(vorn::BrailleOutput::Embosser);
    request.embosser = static_cast<vorn::EmbosserModel>(printForm_->settings.ModelIndex);
    vorn::Layout paper = vorn::Layout::IJ;
    const auto doc = DocumentFor(request, paper);
    if (!doc) return;
    std::vector<PrintRunItem> pages;
    int n = 0;
    for (const vorn::TactilePage& page : vorn::TactilePages(*doc)) {
        PrintRunItem item;
        item.number = ++n;
        item.draw = [doc, record = record_, page](vorn::Tenzu& t, vorn::Layout layout) {
            vorn::RenderTactilePage(*doc, *record, page, t, layout);
        };
        pages.push_back(std::move(item));
    }
    printForm_->PrintPages(this, std::move(pages));
}

void TKifuForm::PrintSettingsBClick() {
    if (!printForm_ || printForm_->RunActive()) return;
    // The print dialog, modal above this one (shown from the main window before, it is shown
    // again here), until it is closed.
    printForm_->hide();
    const Qt::WindowModality modality = printForm_->windowModality();
    printForm_->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatch watch(loop);
    printForm_->installEventFilter(&watch);
    printForm_->ShowForMode(PrintMode::Settings);
    if (printForm_->isVisible()) loop.exec();
    printForm_->removeEventFilter(&watch);
    printForm_->setWindowModality(modality);
    activateWindow();
    printSettingsButton->setFocus(Qt::OtherFocusReason);
}
