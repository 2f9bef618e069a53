// The site kept for use offline by its service worker (sw.js), and each new build of it offered
// once the worker has it all: "A new version is ready — reload". The user takes it when it suits:
// nothing reloads by itself, nor takes the focus, so that no conversion is cut short.
const offer = document.getElementById("update");
let reloading = false; // the user took the offer: the new worker's taking charge reloads the page

function offerReload(registration) {
  if (offer.firstChild) return;
  const reload = document.createElement("button");
  reload.textContent = "reload";
  reload.addEventListener("click", () => {
    reloading = true;
    // The new worker may still be storing its last file: it takes charge once it has.
    const next = registration.waiting ?? registration.installing;
    if (next) next.postMessage("take over");
    else location.reload();
  });
  offer.replaceChildren("A new version is ready — ", reload);
}

export async function keepOffline() {
  if (!("serviceWorker" in navigator)) return;
  const workers = navigator.serviceWorker;
  workers.addEventListener("controllerchange", () => {
    if (reloading) location.reload();
  });
  try {
    const registration = await workers.register("sw.js");
    // A new build's worker says when it has every file and waits.
    workers.addEventListener("message", (event) => {
      if (event.data === "waiting") offerReload(registration);
    });
    workers.startMessages();
    // One that was waiting already, from an earlier visit of this tab.
    if (registration.waiting && workers.controller) offerReload(registration);
  } catch (error) {
    console.warn("unitmenu: not kept offline:", error);
  }
}
