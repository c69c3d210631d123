// A bar chart of one series. The kit's chart fetches the chart library when it is first drawn,
// so the screens that draw none (the charging-service login among them) never load it.
import { useMemo } from 'react';
import { Chart } from 'primereact/chart';
import type { BarSeries } from '@/features/ev/evAnalytics';
import { formatNumber } from '@/lib/format';

/** A figure of the axis or of a bar's tip as every screen writes figures (never the chart
 *  library's own "10,000,000"). */
const figure = (value: unknown) => formatNumber(value, { maxFraction: 1 });

const OPTIONS = {
  animation: false as const,
  maintainAspectRatio: false,
  plugins: {
    legend: { display: false },
    tooltip: { callbacks: { label: (item: { dataset: { label?: string }; parsed: { y: number } }) => `${item.dataset.label ?? ''}: ${figure(item.parsed.y)}` } },
  },
  scales: { y: { beginAtZero: true, ticks: { callback: (value: number | string) => figure(value) } } },
};

export function EvBarChart({ series, label, testId }: { series: BarSeries; label: string; testId: string }) {
  const data = useMemo(() => ({ labels: series.labels, datasets: [{ label, data: series.values, backgroundColor: '#3b82f6' }] }), [series, label]);
  return (
    <div className="kv-ev-chart" data-testid={testId} role="img" aria-label={label} style={{ position: 'relative', height: 220 }}>
      <Chart type="bar" data={data} options={OPTIONS} width="100%" height="100%" />
    </div>
  );
}
