// Studio page entry (placeholder until the studio core lands).
document.body.dataset.mode = 'library';
