// The analytics screen's figures shaped for its bar charts and tables: one bar per period as the
// service sends them, one bar for each hour of the day (hours the service left out are empty),
// and the ten busiest hours.
import type { CsmsEnergyData, CsmsPeakHoursData, CsmsRevenueData } from '@/api/records';
import { formatFixed, formatMoneyIn, formatPeriod } from '@/lib/format';

export interface BarSeries {
  labels: string[];
  values: number[];
}

/** A figure the service left out or could not give counts as nothing. */
const figure = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

/** Watt-hours as kilowatt-hours with one decimal, as a number for the chart. */
const kwh1 = (wh: unknown): number => Math.round(figure(wh) / 100) / 10;

export const hourLabel = (hour: number) => `${String(hour).padStart(2, '0')}:00`;

export function revenueSeries(data: CsmsRevenueData): BarSeries {
  return { labels: data.buckets.map((b) => formatPeriod(b.period)), values: data.buckets.map((b) => figure(b.revenue)) };
}

export function energySeries(data: CsmsEnergyData): BarSeries {
  return { labels: data.buckets.map((b) => formatPeriod(b.period)), values: data.buckets.map((b) => kwh1(b.energy_wh)) };
}

/** Transactions for each hour 00:00 … 23:00 in order; an hour named twice adds up. */
export function peakHourSeries(data: CsmsPeakHoursData): BarSeries {
  const counts = new Array<number>(24).fill(0);
  for (const h of data.hours) {
    if (Number.isInteger(h.hour) && h.hour >= 0 && h.hour < 24) counts[h.hour] += figure(h.transaction_count);
  }
  return { labels: counts.map((_, hour) => hourLabel(hour)), values: counts };
}

/** The ten hours with the most transactions, the busiest first (an earlier hour first on a tie). */
export function busiestHours(data: CsmsPeakHoursData, count = 10) {
  return [...data.hours].sort((a, b) => figure(b.transaction_count) - figure(a.transaction_count) || a.hour - b.hour).slice(0, count);
}

/** The totals of the section heads: the service's own figures, energy in kWh with one decimal. */
export const revenueTotal = (data: CsmsRevenueData) => formatMoneyIn(figure(data.total_revenue), data.currency, 2);
export const energyTotalKwh = (data: CsmsEnergyData) => formatFixed(figure(data.total_energy_wh) / 1000, 1);
