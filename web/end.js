// The ends of the program on the page: its own end (key 4), with a way to run it again; and
// the page's one line where the program cannot run or stopped.
import { hideCursor } from "./screen.js";

const status = document.getElementById("status");

// In plain words, and in one change of the live region, so that it is read once. Key 4, the
// program's way out, ends it with status 0, which goes unsaid.
export function ended(exitStatus) {
  hideCursor();
  // The page's keys have nothing left to type: the next Tab from the screen is "Run it again?".
  document.body.classList.add("ended");
  status.dataset.state = "ended";
  const again = document.createElement("button");
  again.textContent = "Run it again?";
  again.addEventListener("click", () => location.reload());
  const how = exitStatus === 0 ? "" : ` with status ${exitStatus}`;
  status.replaceChildren(`unitmenu has ended${how}. `, again);
}

// The program cannot run here, or stopped: that one line, and nothing of the screen.
export function failed(line) {
  document.body.classList.add("failed");
  status.dataset.state = "failed";
  document.getElementById("failure").textContent = line;
}
