// A bar chart of one series. The kit's chart fetches the chart library when it is first drawn,
// so the screens that draw none (the charging-service login among them) never load it.
import { useMemo } from 'react';
import { Chart } from 'primereact/chart';
import type { BarSeries } from '@/features/ev/evAnalytics';

const OPTIONS = {
  animation: false as const,
  maintainAspectRatio: false,
  plugins: { legend: { display: false } },
  scales: { y: { beginAtZero: true } },
};

export function EvBarChart({ series, label, testId }: { series: BarSeries; label: string; testId: string }) {
  const data = useMemo(() => ({ labels: series.labels, datasets: [{ label, data: series.values, backgroundColor: '#3b82f6' }] }), [series, label]);
  return (
    <div className="kv-ev-chart" data-testid={testId} role="img" aria-label={label} style={{ position: 'relative', height: 220 }}>
      <Chart type="bar" data={data} options={OPTIONS} width="100%" height="100%" />
    </div>
  );
}
