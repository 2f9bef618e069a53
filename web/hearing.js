// What a screen reader hears of the screen: each change in one live region (#spoken), but the
// result of a conversion, which goes as a sentence into the results log (#results, a log named
// "Results") instead, so that it is read once and can be read again later. The log is kept for
// the life of the tab (its session storage), over "Run it again" too.
const spoken = document.getElementById("spoken");
const results = document.getElementById("results");
const keptResults = "unitmenu-results";

// The screen's names of the units in plain words, where the program spells them its own way.
const plainUnits = new Map([
  ["degrees celcius", "degrees Celsius"],
  ["degreees celcius", "degrees Celsius"],
  ["degrees farenheit", "degrees Fahrenheit"],
]);
const plainUnit = (unit) => plainUnits.get(unit.toLowerCase()) ?? unit.toLowerCase();

// A conversion's result as the screen shows it: "100.000 degrees celcius is equal to 212.000
// degrees farenheit", or "... equals ...": each number as printf's %0.3lf writes it, each unit
// in one or two words.
const printed = String.raw`(-?(?:\d+\.\d+|inf|nan))`, unit = String.raw`([a-z]+(?: [a-z]+)?)`;
const resultLine = new RegExp(`^${printed} ${unit} (?:is equal to|equals) ${printed} ${unit}$`, "i");
const typedNumber = /^-?(\d+\.?\d*|\.\d+)$/;

// The value as the user typed it: the text after the prompt's ": ", on the rows above the result
// (a long entry runs on over the next row).
function typedAbove(row, rowText) {
  let typed = "";
  for (let r = row - 1; r >= 0; --r) {
    const line = rowText(r);
    const colon = line.lastIndexOf(": ");
    if (colon >= 0) return (line.slice(colon + 2) + typed).trim();
    typed = line + typed;
  }
  return "";
}

// "100 degrees Celsius is 212.000 degrees Fahrenheit", from the screen's rows; null where the
// rows from this one on show no result.
function resultSentence(row, text, rowText) {
  const found = resultLine.exec(text);
  if (!found) return null;
  const [, from, fromUnit, to, toUnit] = found;
  const typed = typedAbove(row, rowText);
  return `${typedNumber.test(typed) ? typed : from} ${plainUnit(fromUnit)} is ${to} ${plainUnit(toUnit)}`;
}

function addToLog(sentence) {
  const entry = document.createElement("p");
  entry.textContent = sentence;
  results.appendChild(entry);
}

function keep(sentence) {
  try {
    const kept = JSON.parse(sessionStorage.getItem(keptResults) ?? "[]");
    sessionStorage.setItem(keptResults, JSON.stringify([...kept, sentence]));
  } catch {
    // No storage here (turned off, or full): the log lasts as long as this page.
  }
}

// The results of this tab's earlier runs, before anything is said.
try {
  for (const sentence of JSON.parse(sessionStorage.getItem(keptResults) ?? "[]")) addToLog(sentence);
} catch {
  // Nothing kept, or no storage.
}

// The rows that changed in a frame (the echo of the keys typed left out), by their number from
// 0, and the text of any row: one announcement, or one entry in the log.
export function hear(changedRows, rowText) {
  const lines = [];
  for (let i = 0; i < changedRows.length; ++i) {
    // A result may run on over the rows after it: those that changed with it, read as one.
    let through = i;
    while (through + 1 < changedRows.length && changedRows[through + 1] === changedRows[through] + 1) ++through;
    const block = changedRows.slice(i, through + 1).map(rowText).join("").trim();
    const sentence = resultSentence(changedRows[i], block, rowText);
    if (sentence) {
      addToLog(sentence);
      keep(sentence);
      i = through;
      continue;
    }
    const line = rowText(changedRows[i]).trim();
    if (line !== "") lines.push(line);
  }
  if (lines.length) spoken.textContent = lines.join("\n");
}
