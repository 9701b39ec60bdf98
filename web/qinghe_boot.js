// Runs before the program: tells it where its hashed files are (the page names them on this
// script's tag; the server's content policy allows no inline script), takes the loading note
// down once it runs, and registers the service worker.
var Module = (function () {
  'use strict';
  var script = document.currentScript;
  var files = script ? script.dataset : {};
  return {
    locateFile: function (name) {
      if (/\.wasm$/.test(name) && files.wasm) return files.wasm;
      if (/\.data$/.test(name) && files.data) return files.data;
      return name;
    },
    printErr: function (text) {
      console.warn(text);
    },
    postRun: [function () {
      var note = document.getElementById('note');
      if (note) note.remove();
    }],
  };
})();
if ('serviceWorker' in navigator) {
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('sw.js').catch(function () {});
  });
}
