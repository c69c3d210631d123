// A titled card of a settings tab.
export function SettingsSection({ title, description, children, danger, testId }: {
  title: string;
  description?: string;
  children: React.ReactNode;
  danger?: boolean;
  testId: string;
}) {
  return (
    <section className={`kv-settings-section${danger ? ' kv-danger' : ''}`} data-testid={testId}>
      <h3>{title}</h3>
      {description && <p className="kv-muted">{description}</p>}
      {children}
    </section>
  );
}
