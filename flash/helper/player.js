"use strict";
// The player page's script: Ruffle's configuration (read by ruffle.js, which
// loads after this file) and the gb object the helper drives. Messages to the
// helper go through the console as "gb:" lines.

// Qt WebEngine 6.4 lets no fetch() reach a custom scheme, and Ruffle fetches
// its WebAssembly and the movie: those go through XMLHttpRequest instead, and
// nothing of another scheme is fetched at all.
window.fetch = (input) => {
  const url = String(input instanceof Request ? input.url : input);
  if (!url.startsWith("gbflash://app/")) return Promise.reject(new TypeError("refused: " + url));
  return new Promise((resolve, reject) => {
    const x = new XMLHttpRequest();
    x.open("GET", url);
    x.responseType = "arraybuffer";
    x.onload = () => {
      const response = new Response(x.response, {
        status: 200,
        headers: {
          "Content-Type": url.endsWith(".wasm") ? "application/wasm" : "application/octet-stream",
          "Content-Length": String(x.response.byteLength),
        },
      });
      // Ruffle takes the movie's address (its security sandbox) from here.
      Object.defineProperty(response, "url", { value: url });
      resolve(response);
    };
    x.onerror = () => reject(new TypeError("could not read " + url));
    x.send();
  });
};
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  publicPath: "gbflash://app/ruffle/",
  polyfills: false,
  autoplay: "on",
  unmuteOverlay: "hidden",
  splashScreen: false,
  contextMenu: "off",
  menu: false,
  // A Flash player's default: the whole stage, scaled to fit, and the stage
  // colour in the margins.
  scale: "showAll",
  letterbox: "off",
  // Ruffle's "none" would also silence FSCommand (as a Flash player's
  // does): the movie's requests end at window.fetch above, the page's
  // security policy and the helper's request filter instead.
  allowNetworking: "all",
  socketProxy: [],
  openUrlMode: "deny",
  upgradeToHttps: false,
  // FSCommand reaches the page only with script access. The movie's
  // script gets no further: the page's policy allows no inline script (so no
  // javascript: URL runs) and no eval (through which ExternalInterface.call
  // runs its function's name).
  allowScriptAccess: true,
  allowFullscreen: false,
  warnOnUnsupportedContent: false,
  showSwfDownload: false,
  favorFlash: false,
  logLevel: "error",
  backgroundExecutionMode: "mainThread",
};

// No gamepads: a saver's movie takes no input, and Ruffle asking for them at
// every frame keeps the browser polling the devices (7 % of the helper's CPU).
Object.defineProperty(Navigator.prototype, "getGamepads", { value: () => [], configurable: true });

// A movie without sound opens no audio stream: an AudioContext holds one
// open (a silent stream still costs the sound server and us CPU), so while
// the movie is muted none can be made, and Ruffle plays without its audio
// backend. The warm-up player makes none either.
// A movie's contexts are closed when it ends (Ruffle leaves them to the
// garbage collector, and their streams stay open meanwhile).
let gbSound = false;
const gbContexts = new Set();
for (const name of ["AudioContext", "webkitAudioContext"]) {
  const Real = window[name];
  if (!Real) continue;
  window[name] = class extends Real {
    constructor(...args) {
      if (!gbSound) throw new DOMException("the movie is muted", "NotAllowedError");
      super(...args);
      gbContexts.add(this);
    }
  };
}

const gb = (() => {
  // A stage unchanged this long counts as still (the engine decides whether
  // the movie has ended by it); looked at this often, in a small copy.
  const kStillMs = 3000;
  const kLookMs = 500;
  let player = null;
  let look = null;  // the interval that watches the stage
  let failed = false;
  let muted = false;
  let panicked = false;
  const say = (text) => console.log("gb:" + text);
  const word = (text) => (text === "" ? "-" : encodeURIComponent(String(text)));
  function applyVolume() {
    if (player) player.ruffle().volume = muted ? 0 : 1;
  }
  // A panic poisons Ruffle's WebAssembly for the whole page: every later
  // movie would fail with "Ruffle is panicking!". The helper reloads the page.
  function panic(text) {
    if (panicked) return;
    panicked = true;
    failed = true;
    say("panic " + word(text));
  }
  const poisoned = (text) => /panicked at|Ruffle is panicking/.test(text);
  // Ruffle's panic hook reports on the console before the player shows it.
  const consoleError = console.error.bind(console);
  console.error = (...args) => {
    consoleError(...args);
    const text = args.map(String).join(" ");
    if (poisoned(text)) panic(text.slice(0, 300));
  };
  function watchStill(me) {
    const small = document.createElement("canvas");
    small.width = 24;
    small.height = 18;
    const g = small.getContext("2d", { willReadFrequently: true });
    let last = null;
    let since = performance.now();
    let reported = false;
    // A WebGL stage reads as empty except in the animation frame it was
    // drawn in (after Ruffle's callback, which was asked for first): read in
    // the next few frames until one holds a picture (Ruffle draws at the
    // movie's rate, stopped or not).
    const kTries = 12;
    function read(stage, tries) {
      if (me !== player) return;
      g.clearRect(0, 0, small.width, small.height);
      g.drawImage(stage, 0, 0, small.width, small.height);
      const now = g.getImageData(0, 0, small.width, small.height).data;
      if (now.every((v, i) => i % 4 !== 3 || v === 0)) {
        if (tries > 1) requestAnimationFrame(() => read(stage, tries - 1));
        return;  // nothing known this time
      }
      const same = last !== null && now.length === last.length && now.every((v, i) => v === last[i]);
      last = now;
      const t = performance.now();
      if (!same) {
        since = t;
        if (reported) say("still 0");
        reported = false;
      } else if (!reported && t - since >= kStillMs) {
        reported = true;
        say("still 1");
      }
    }
    look = setInterval(() => {
      const stage = me.shadowRoot && me.shadowRoot.querySelector("canvas");
      if (me !== player || !stage || !stage.width || !stage.height) return;
      requestAnimationFrame(() => read(stage, kTries));
    }, kLookMs);
  }
  function watchPanic(me) {
    // Ruffle shows its error screen in the player's (open) shadow root, for
    // a movie it refuses as for a panic: the details tell which.
    const root = me.shadowRoot;
    if (!root) return;
    new MutationObserver((_, observer) => {
      if (!root.querySelector("#panic")) return;
      observer.disconnect();
      const details = root.querySelector("#panic-details-content textarea");
      const text = details ? details.value || details.textContent : root.textContent;
      if (poisoned(text)) {
        panic("Ruffle panicked");
      } else if (me === player && !failed) {
        failed = true;
        say("error " + word("Ruffle refused the movie"));
      }
    }).observe(root, { childList: true, subtree: true });
  }
  return {
    load(url, colour, renderer) {
      this.stop();
      failed = false;
      if (panicked) {
        say("error " + word("Ruffle is panicking"));
        return;
      }
      document.body.style.background = colour;
      // Ruffle makes its AudioContext when the movie starts: sound or none
      // for the whole movie (a later unmute only sets the volume).
      gbSound = !muted;
      player = window.RufflePlayer.newest().createPlayer();
      document.body.appendChild(player);
      const me = player;
      watchPanic(me);
      me.ruffle().addFSCommandHandler((command, args) => {
        if (me === player) say("fscommand " + word(command) + " " + word(args));
      });
      me.addEventListener("loadeddata", () => {
        if (me !== player) return;
        me.style.visibility = "visible";
        // The frame is drawn at the next animation frame; say so after it.
        requestAnimationFrame(() => requestAnimationFrame(() => {
          if (me !== player) return;
          say("shown");
          watchStill(me);
        }));
      });
      applyVolume();
      // The stage colour the engine read from the movie, from the first
      // frame on (Ruffle would show white until it reaches the colour's tag).
      me.ruffle().load({ url: url, backgroundColor: colour, preferredRenderer: renderer }).then(applyVolume).catch((e) => {
        if (String(e).includes("panicking")) panic(String(e));
        if (me !== player) return;
        failed = true;
        say("error " + word(e));
      });
    },
    stop() {
      gbSound = false;
      for (const context of gbContexts) context.close().catch(() => {});
      gbContexts.clear();
      if (look !== null) clearInterval(look);
      look = null;
      if (player) player.remove();
      player = null;
    },
    mute(on) {
      muted = on;
      applyVolume();
    },
    playing() {
      return !!player && !failed && !panicked && player.ruffle().isPlaying;
    },
  };
})();

document.addEventListener("DOMContentLoaded", () => {
  if (!window.RufflePlayer || !window.RufflePlayer.newest) {
    console.log("gb:error Ruffle%20did%20not%20load");
    return;
  }
  console.log("gb:ready");
  // Ruffle compiles its WebAssembly at its first movie, which takes seconds:
  // an empty movie of one frame, never shown, takes that wait at start.
  const empty = new Uint8Array([0x46, 0x57, 0x53, 10, 17, 0, 0, 0, 0, 0, 12, 1, 0, 0x40, 0, 0, 0]);
  const warm = window.RufflePlayer.newest().createPlayer();
  warm.style.display = "none";
  document.body.appendChild(warm);
  // "warm" once it has: a new helper takes over from an old one only then.
  warm.ruffle().load({ data: empty.buffer }).catch(() => {}).finally(() => {
    console.log("gb:warm");
    setTimeout(() => warm.remove(), 1000);
  });
});
