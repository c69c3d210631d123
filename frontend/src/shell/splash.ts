// The splash of the document (element `boot`): faded out once the session is restored. The
// screen under it is live from that moment, so the fading splash lets the pointer through: a
// press in its last frames reaches the screen, not the splash.
export function removeSplash(immediately = false): void {
  const boot = document.getElementById('boot');
  if (!boot) return;
  if (immediately) {
    boot.remove();
    return;
  }
  boot.style.pointerEvents = 'none';
  boot.style.transition = 'opacity 180ms ease-out';
  boot.style.opacity = '0';
  setTimeout(() => boot.remove(), 220);
}
