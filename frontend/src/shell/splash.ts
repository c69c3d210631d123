// The splash of the document (element `boot`): faded out once the session is restored.
export function removeSplash(immediately = false): void {
  const boot = document.getElementById('boot');
  if (!boot) return;
  if (immediately) {
    boot.remove();
    return;
  }
  boot.style.transition = 'opacity 180ms ease-out';
  boot.style.opacity = '0';
  setTimeout(() => boot.remove(), 220);
}
