// The program's pages as they should look: attribute, and each text at its row and column. They
// are written once, in tests/pages.h; the build writes them as the JSON read here (pages.json,
// by tests/pages_json.cpp), from the file UNITMENU_PAGES names (scripts/web --test sets it), or
// else the web build's.
import { readFileSync } from "node:fs";
import { expectedPage, siteDir } from "./screen.mjs";
import { resolve } from "node:path";

const pagesFile = process.env.UNITMENU_PAGES ?? resolve(siteDir, "../tests/pages.json");

function readPages() {
  try {
    return JSON.parse(readFileSync(pagesFile, "utf8"));
  } catch (error) {
    throw new Error(`no pages in ${pagesFile} (${error.message}): run the tests by scripts/web --test`);
  }
}

const data = readPages();
const byName = new Map(data.pages.map((page) => [page.name, page]));

function described(name) {
  const page = byName.get(name);
  if (!page) throw new Error(`${pagesFile} has no page named "${name}"`);
  return page;
}

const placed = (texts) => texts.map(({ row, col, text }) => [row, col, text]);
const pageNamed = (name, more = []) => {
  const page = described(name);
  return expectedPage(page.attr, placed([...page.texts, ...more]));
};

export const mainMenu = pageNamed("main menu");
export const temperatureMenu = pageNamed("temperature menu");
export const measurementMenu = pageNamed("measurement menu");
export const distanceMenu = pageNamed("distance menu");

// The Celsius entry with 100 typed at its cursor and the result under it.
const celsiusEntry = described("Celsius entry");
export const celsiusResult = pageNamed("Celsius entry", [
  { row: celsiusEntry.cursor.row, col: celsiusEntry.cursor.col, text: "100" },
  data.celsius_result_of_100,
]);

export const terminated = pageNamed("end of the program");

// A page with a key echoed at a column of a row, or the invalid-choice notice over it.
export function withText(page, row, column, text) {
  const grid = page.grid.map((line) => [...line]);
  [...text].forEach((c, i) => { grid[row - 1][column - 1 + i] = c; });
  return { attribute: page.attribute, grid };
}

export const notice = data.notice.text;
