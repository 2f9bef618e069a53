// The program's pages as they should look: attribute, and each text at its row and column.
import { expectedPage } from "./screen.mjs";

export const mainMenu = expectedPage(31, [
  [8, 25, "****** Main Menu ******"],
  [11, 25, "1.CONVERT TEMPERATURE"],
  [13, 25, "2.CONVERT SMALL MEASUREMENTS"],
  [15, 25, "3.CONVERT DISTANCE"],
  [17, 25, "4.EXIT TO DOS"],
  [19, 25, "PLEASE ENTER YOUR CHOICE: "],
]);

export const temperatureMenu = expectedPage(30, [
  [8, 25, "****** TEMERATURE CONVERSION ******"],
  [11, 26, "1.CONVERT CELCIUS TO FARENHEIT"],
  [13, 26, "2.CONVERT FARENHEIT TO CELCIUS"],
  [15, 26, "3.RETURN TO MAIN MENU"],
  [17, 26, "PLEASE ENTER YOUR CHOICE: "],
]);

export const measurementMenu = expectedPage(30, [
  [8, 25, " ****** MEASUREMENT CONVERSION ****** "],
  [10, 25, "1.CONVERT INCHES TO CENTIMETERS"],
  [12, 25, "2.CONVERT CENTIMETERS TO INCHES"],
  [14, 25, "3.RETURN TO MAIN MENU"],
  [16, 25, "PLEASE ENTER YOUR CHOICE: "],
]);

export const distanceMenu = expectedPage(78, [
  [8, 25, "****** DISTANCE CONVERSION ******"],
  [10, 25, "1.CONVERT KILOMETERS TO MILES"],
  [12, 25, "2.CONVERT MILES TO KILOMETERS"],
  [14, 25, "3.RETURN TO MAIN MENU"],
  [16, 25, "PLEASE ENTER YOUR CHOICE: "],
]);

export const celsiusResult = expectedPage(79, [
  [12, 17, "PLEASE ENTER A VALUE IN DEGREES CELCIUS: 100"],
  [13, 17, "100.000 degrees celcius is equal to 212.000 degrees farenheit"],
]);

export const terminated = expectedPage(31, [[10, 33, "PROGRAM TERMINATED"]]);

// A page with a key echoed at a column of a row, or the invalid-choice notice over it.
export function withText(page, row, column, text) {
  const grid = page.grid.map((line) => [...line]);
  [...text].forEach((c, i) => { grid[row - 1][column - 1 + i] = c; });
  return { attribute: page.attribute, grid };
}

export const notice = "THAT'S NOT ON THE MENU,DOPE!!";
