// The board as an ARIA grid: 9 rows of 9 cells, each named as the desktop names its squares
// ("７六 先手 歩", "４五 空き"). One cell is a Tab stop (the cursor); the keys are the key table's.

const GLYPHS = {
  K: '王', R: '飛', '+R': '龍', B: '角', '+B': '馬', G: '金', S: '銀', '+S': '全', N: '桂', '+N': '圭',
  L: '香', '+L': '杏', P: '歩', '+P': 'と',
};

export class Board {
  constructor(grid, {onKey, onPress}) {
    this.grid = grid;
    this.column = 4;  // column 0 is file 9, at the left; row 0 is rank 一, at the top
    this.row = 4;
    this.cells = [];
    for (let r = 0; r < 9; ++r) {
      const row = document.createElement('div');
      row.setAttribute('role', 'row');
      row.setAttribute('aria-rowindex', String(r + 1));
      for (let c = 0; c < 9; ++c) {
        const cell = document.createElement('div');
        cell.setAttribute('role', 'gridcell');
        cell.setAttribute('aria-colindex', String(c + 1));
        cell.tabIndex = -1;
        cell.dataset.column = String(c);
        cell.dataset.row = String(r);
        cell.addEventListener('click', () => {
          this.setCursor(c, r);
          onPress(c, r);
        });
        row.append(cell);
        this.cells.push(cell);
      }
      grid.append(row);
    }
    grid.addEventListener('keydown', (e) => {
      if (onKey(e)) e.preventDefault();
    });
    this.setCursor(this.column, this.row);
  }

  cell(column, row) {
    return this.cells[row * 9 + column];
  }

  // squares: the 81 names; pieces: the 81 SFEN letters, row by row from the top, file 9 first.
  show(squares, pieces) {
    squares.forEach((name, i) => {
      const cell = this.cells[i];
      cell.setAttribute('aria-label', name);
      const p = pieces[i];
      cell.textContent = p ? GLYPHS[p.toUpperCase()] : '';
      cell.classList.toggle('sente', !!p && p === p.toUpperCase());
      cell.classList.toggle('gote', !!p && p !== p.toUpperCase());
    });
  }

  setCursor(column, row) {
    this.cell(this.column, this.row).tabIndex = -1;
    this.cell(this.column, this.row).classList.remove('cursor');
    this.column = Math.max(0, Math.min(8, column));
    this.row = Math.max(0, Math.min(8, row));
    const cell = this.cell(this.column, this.row);
    cell.tabIndex = 0;
    cell.classList.add('cursor');
  }

  moveCursor(dx, dy) {
    this.setCursor(this.column + dx, this.row + dy);
    this.focusCursor();
  }

  focusCursor() {
    this.cell(this.column, this.row).focus();
  }

  nameAtCursor() {
    return this.cell(this.column, this.row).getAttribute('aria-label');
  }
}
