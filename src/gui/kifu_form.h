// 棋譜の点訳: the open record written in Japanese braille, with a preview of its pages (cells as
// dots and the kana reading under each line), saved as .txt/.brf/.pef or tactile pages, or
// printed through the print dialog's settings and run.
#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>

#include "tactile/braille_record.h"
#include "records/game_record.h"
#include "tactile/tenzu.h"

class Prompts;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TPrintForm;

// The pages of a braille document drawn for a sighted transcriber: each line's cells as dots,
// its kana reading under it, the pages one under another.
class BraillePreview : public QWidget {
    Q_OBJECT
public:
    explicit BraillePreview(QWidget* parent);
    void SetDocument(std::shared_ptr<const vorn::BrailleDocument> doc);
    QSize sizeHint() const override;

    static constexpr int kDot = 5, kStep = 15, kLine = 34, kMargin = 10, kPageGap = 24;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<const vorn::BrailleDocument> doc_;
};

class TKifuForm : public QDialog {
    Q_OBJECT
public:
    // `printForm` gives the settings and the run of 印刷; without it the button is disabled.
    TKifuForm(QWidget* parent, vorn::GameRecord record, Prompts& prompts, TPrintForm* printForm);
    ~TKifuForm() override;

    // The document as the controls ask for it now; null while a control holds what cannot be
    // written (problem() says what).
    const vorn::BrailleDocument* document() const { return doc_.get(); }
    QString problem() const;

    void SaveBClick();
    void PrintBClick();

    // Controls, named by their role; tests find them by their object names (in the comments).
    QLineEdit* titleField;  // TitleE 題名（かな）
    QLineEdit *senteField, *goteField;  // SenteE, GoteE: the players' names (かな)
    QLineEdit* diagramsField;  // DiagramsE 図を入れる手
    QSpinBox* cellsPerLine;  // WidthSpin 1行のマス数
    QSpinBox* linesPerPage;  // LinesSpin 1頁の行数
    QComboBox* layoutList;  // LayoutCB 図と頁の点図
    QLabel* message;  // MessageLabel: the pages and diagrams, or what cannot be written
    QScrollArea* previewArea;  // PreviewArea
    BraillePreview* preview;  // Preview
    QPushButton *saveButton, *printButton, *closeButton;  // SaveB 保存, PrintB 印刷, CloseB 閉じる

private:
    void Rebuild();
    vorn::Layout ChosenLayout() const;
    // False (after a warning) when the pages do not fit the layout's picture.
    bool FitsLayout(vorn::Layout layout);

    std::shared_ptr<const vorn::GameRecord> record_;
    std::shared_ptr<const vorn::BrailleDocument> doc_;
    Prompts& prompts_;
    TPrintForm* printForm_;
};
