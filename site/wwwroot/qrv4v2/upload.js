// Shows that a form's files are being sent: when a form with a file chosen
// is submitted, a progress bar appears below its buttons and the buttons
// are disabled, so a long upload is neither hidden nor sent twice. The form
// goes out as the browser's own submission, so its answer (a redirect, a
// refused form, an error page) arrives as any page does, with its place in
// the history. Without script the form is sent as every form is. The pages'
// policy lets this file alone run, by its hash.
(function () {
  'use strict';

  function words(name, fallback) {
    var meta = document.querySelector('meta[name="' + name + '"]');
    return meta ? meta.getAttribute('content') : fallback;
  }

  function hasChosenFile(form) {
    var inputs = form.querySelectorAll('input[type="file"]');
    for (var i = 0; i < inputs.length; i++) {
      if (inputs[i].files && inputs[i].files.length > 0) return true;
    }
    return false;
  }

  function buttonsOf(form) {
    return form.querySelectorAll('button[type="submit"], button:not([type]), input[type="submit"]');
  }

  function progressBox(form, submitter) {
    var box = document.createElement('p');
    box.className = 'upload-progress';
    box.setAttribute('role', 'status');
    var label = document.createElement('label');
    label.appendChild(document.createTextNode(words('qrv-upload-sending', 'Sending the files') + ' '));
    // Without a value the bar shows that the browser is busy sending.
    label.appendChild(document.createElement('progress'));
    box.appendChild(label);
    var place = submitter && submitter.closest('.actions');
    if (place && place.parentNode) {
      place.parentNode.insertBefore(box, place.nextSibling);
    } else {
      form.appendChild(box);
    }
    return box;
  }

  document.addEventListener('submit', function (event) {
    var form = event.target;
    if (!(form instanceof HTMLFormElement) || event.defaultPrevented) return;
    if ((form.getAttribute('enctype') || '').toLowerCase() !== 'multipart/form-data') return;
    if (!hasChosenFile(form)) return;
    progressBox(form, event.submitter);
    var buttons = buttonsOf(form);
    // Once the submission has taken the form's fields, the pressed button's
    // value among them: a button disabled before would not be sent.
    window.setTimeout(function () {
      for (var i = 0; i < buttons.length; i++) {
        buttons[i].dataset.uploadDisabled = buttons[i].disabled ? '' : '1';
        buttons[i].disabled = true;
      }
    }, 0);
  });

  // A page the browser brings back from its cache (Back after the upload)
  // is a form again.
  window.addEventListener('pageshow', function (event) {
    if (!event.persisted) return;
    var boxes = document.querySelectorAll('.upload-progress');
    for (var i = 0; i < boxes.length; i++) boxes[i].remove();
    var buttons = document.querySelectorAll('[data-upload-disabled="1"]');
    for (var j = 0; j < buttons.length; j++) {
      buttons[j].disabled = false;
      delete buttons[j].dataset.uploadDisabled;
    }
  });
})();
