-- Arithmetic check of a priced bill in the bid: prices and totals of the
-- bid's rows recomputed. An amount X differs from Y when X > Y + 0.5 or
-- X < Y - 0.6 (the band is not symmetric; rule 19's is). Amounts read null
-- as 0. round(x, 2) is SQLite's, which rounds half away from zero.
-- The fee table's totals are its rows of class 10 (bill items), 22
-- (unit-price measures) and 33 (day work); the template also files the
-- parts of the first two under those classes, marked by a BZ ending in
-- "_10" or "_22", which are no totals and are left out.
-- Each rule computes its X and Y in an inner select and keeps the rows
-- outside the band. Unit-level findings are joined to the bid's unit
-- projects, single projects and section; the section's own rule (20) stands
-- outside that join. UNION writes identical findings once; the first rule's
-- TBZ and JSZ carry no column affinity (unary +).
insert into JYJG(BDID,XMID,XMMC,ZYID,ZYMC,JYLB,BQXH,JLROWID,BQMC,LX,HH,BM,MC,TBZ,JSZ,CWLB)
select bd.ID, xm.XMID, xm.XMMC, zy.ZYID, u.ZYMC, u.JYLB, u.BQXH, u.JLROWID, u.BQMC, u.LX, u.HH, u.BM, u.MC,
       u.TBZ, u.JSZ, u.CWLB
  from BDXX bd
  join XMXX xm
  join ZYXX zy on zy.XMID = xm.XMID
  join (
    -- 1. Unit price of a bill row against its parts.
    select r.ZYID as ZYID, r.ZYMC as ZYMC, r.JYLB as JYLB, r.BQXH as BQXH, r.ZMID as JLROWID,
           r.BQMC as BQMC, r.BQMC || '综合单价≠人工费+材料费+机械费+管理费+利润' as LX, '' as HH,
           r.XMBM as BM, r.XMMC as MC, +r.QDZHDJ as TBZ, +r.Y as JSZ, 1 as CWLB
      from (select f.ZYID, zy.ZYMC, f.ZMID, f.XMBM, f.XMMC, f.QDZHDJ,
                   case f.SJLB when 2 then 5 else 6 end as JYLB, case f.SJLB when 2 then 2 else 3 end as BQXH,
                   case f.SJLB when 2 then '分部分项' else '单价措施' end as BQMC,
                   round(ifnull(f.QDZHDJ, 0), 2) as X,
                   round(ifnull(f.QDRGF, 0) + ifnull(f.QDCLF, 0) + ifnull(f.QDJXF, 0) + ifnull(f.QDGLF, 0)
                         + ifnull(f.QDLR, 0), 2) as Y
              from FBFXQD f join ZYXX zy on zy.ZYID = f.ZYID
             where f.SJLB in (2, 4)) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 2. Amount of a bill row against unit price times quantity.
    select r.ZYID, r.ZYMC, r.JYLB, r.BQXH, r.ZMID, r.BQMC, r.BQMC || '合价≠综合单价×工程数量', '',
           r.XMBM, r.XMMC, r.HJ, r.Y, 1
      from (select f.ZYID, zy.ZYMC, f.ZMID, f.XMBM, f.XMMC, f.HJ,
                   case f.SJLB when 2 then 5 else 6 end as JYLB, case f.SJLB when 2 then 2 else 3 end as BQXH,
                   case f.SJLB when 2 then '分部分项' else '单价措施' end as BQMC,
                   round(ifnull(f.HJ, 0), 2) as X,
                   round(ifnull(f.QDZHDJ, 0) * ifnull(f.GCSL, 0), 2) as Y
              from FBFXQD f join ZYXX zy on zy.ZYID = f.ZYID
             where f.SJLB in (2, 4)) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 3. Bill totals of a unit project against its fee rows 10 and 22.
    select r.ZYID, r.ZYMC, 4, 1, 0,
           case r.SJLB when 2 then '分部分项工程费' else '单价措施费' end,
           case r.SJLB when 2 then '【单位工程信息汇总】中分部分项工程' else '【单位工程信息汇总】中技术措施费' end
             || '不等于'
             || case r.SJLB when 2 then '【分部分项工程量清单】中所有合价' else '【单价措施】中所有合价' end
             || '之和',
           '', r.SJLB, case r.SJLB when 2 then '分部分项工程费' else '单价措施费' end, r.Y, r.X, 1
      from (select s.ZYID, zy.ZYMC, s.SJLB, round(s.total, 2) as X, round(ifnull(fy.JE, 0), 2) as Y
              from (select ZYID, SJLB, sum(ifnull(HJ, 0)) as total
                      from FBFXQD where SJLB in (2, 4) group by ZYID, SJLB) s
              join ZYXX zy on zy.ZYID = s.ZYID
              join ZYFYB fy on fy.ZYID = s.ZYID and fy.FYLB = case s.SJLB when 2 then 10 else 22 end
                           and ifnull(fy.BZ, '') not like '%\_10' escape '\'
                           and ifnull(fy.BZ, '') not like '%\_22' escape '\') r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 4. Unit project cost with tax.
    select r.ZYID, r.ZYMC, 4, 1, 0, '单位工程信息',
           '【单位工程信息汇总】中含税工程造价合计≠分部分项工程费+措施项目费+其他项目费+规费+税金',
           '', 0, '单位工程费', r.ZYZJ, r.X, 1
      from (select zy.ZYID, zy.ZYMC, zy.ZYZJ,
                   round(ifnull(zy.FBFXQD, 0) + ifnull(zy.CSXMQD, 0) + ifnull(zy.QTXMQD, 0) + ifnull(zy.QDGF, 0)
                         + ifnull(zy.QDSJ, 0), 2) as X,
                   round(ifnull(zy.ZYZJ, 0), 2) as Y
              from ZYXX zy) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 5. Unit project cost without tax against its fee row SQZJHJ.
    select r.ZYID, r.ZYMC, 4, 1, 0, '单位工程信息',
           '【单位工程信息汇总】中不含税工程造价合计≠分部分项工程费+措施项目费+其他项目费+规费',
           '', 0, '单位工程费', r.Y, r.X, 1
      from (select zy.ZYID, zy.ZYMC,
                   round(ifnull(zy.FBFXQD, 0) + ifnull(zy.CSXMQD, 0) + ifnull(zy.QTXMQD, 0) + ifnull(zy.QDGF, 0), 2)
                     as X,
                   round(ifnull(fy.JE, 0), 2) as Y
              from ZYXX zy join ZYFYB fy on fy.ZYID = zy.ZYID and fy.BZ = 'SQZJHJ') r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 6. Tax: the cost without tax times the rate of the fee row SJ.
    select r.ZYID, r.ZYMC, 4, 1, 0, '单位工程信息',
           '【单位工程信息汇总】中税金/增值税≠(分部分项工程费+措施项目费+其他项目费+规费)*费率',
           '', 0, r.FYMC, r.JE, r.X, 1
      from (select zy.ZYID, zy.ZYMC, fy.FYMC, fy.JE,
                   round((ifnull(zy.FBFXQD, 0) + ifnull(zy.CSXMQD, 0) + ifnull(zy.QTXMQD, 0) + ifnull(zy.QDGF, 0))
                         * ifnull(fy.JFXS, 0), 2) as X,
                   round(ifnull(fy.JE, 0), 2) as Y
              from ZYXX zy join ZYFYB fy on fy.ZYID = zy.ZYID and fy.BZ = 'SJ') r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 7. Single project cost against its unit projects' costs; the finding
    -- is attached to the single project's first unit project.
    select r.ZYID, '', 2, 1, 0, '单项工程信息',
           '【单项工程信息】中单项工程费不等于各【单位工程信息汇总】中含税工程造价合计之和',
           '', 0, '单项工程费', r.XMZJ, r.X, 1
      from (select min(zy.ZYID) as ZYID, xm.XMZJ as XMZJ, round(sum(ifnull(zy.ZYZJ, 0)), 2) as X,
                   round(ifnull(xm.XMZJ, 0), 2) as Y
              from XMXX xm join ZYXX zy on zy.XMID = xm.XMID
             group by xm.XMID) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 8. Day-work and general contracting rows: price times quantity.
    select r.ZYID, r.ZYMC, case r.FYLB when 34 then 13 else 12 end, 1, r.XH,
           case r.FYLB when 34 then '总承包服务费' else '计日工' end,
           case r.FYLB when 331 then '人工合价≠综合单价*数量' when 332 then '材料合价≠综合单价*数量'
                       when 333 then '机械合价≠综合单价*数量' else '金额≠项目价值*费率' end,
           '', r.FYLB, r.MC, r.JE, r.X, 1
      from (select z.ZYID, zy.ZYMC, z.FYLB, z.XH, z.MC, z.JE,
                   round(ifnull(z.DJ, 0) * ifnull(z.SL, 0), 2) as X, round(ifnull(z.JE, 0), 2) as Y
              from ZYFYMXB z join ZYXX zy on zy.ZYID = z.ZYID
             where z.FYLB in (331, 332, 333, 34)) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 9. Other items against their rows.
    select r.ZYID, r.ZYMC, 8, 1, 0, '其他项目费',
           '【单位工程信息汇总】中其他项目≠暂列金额+专业暂估价+计日工费+总承包服务费',
           '', 0, '其他项目费', r.QTXMQD, r.X, 1
      from (select zy.ZYID, zy.ZYMC, zy.QTXMQD,
                   round(ifnull((select sum(ifnull(q.HJ, 0)) from QTXMQD q
                                  where q.ZYID = zy.ZYID and q.FYLB in (31, 322, 33, 34)), 0), 2) as X,
                   round(ifnull(zy.QTXMQD, 0), 2) as Y
              from ZYXX zy) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 10 and 11. Lump-sum measures total against its rows (2008: without
    -- QDAWF, 2016: without QTCSF); X is the stored total, not rounded.
    select r.ZYID, r.ZYMC, 7, 1, 0, '总价措施', '总价措施费不等于总价措施明细费用之和',
           '', 0, '总价措施', r.X, r.Y, 1
      from (select zy.ZYID, zy.ZYMC, ifnull(zy.ZZCSHJ, 0) as X,
                   round(ifnull((select sum(ifnull(z.JE, 0)) from ZYFYMXB z
                                  where z.ZYID = zy.ZYID and z.FYLB = 21
                                    and ifnull(z.BZ, '') <> case when instr(ifnull(zy.DEMC, ''), '2008') > 0
                                                                 then 'QDAWF' else 'QTCSF' end), 0), 2) as Y
              from ZYXX zy
             where instr(ifnull(zy.DEMC, ''), '2008') > 0 or instr(ifnull(zy.DEMC, ''), '2016') > 0) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 12 and 13. Measures total against unit-price measures (fee rows 22)
    -- plus lump-sum measure rows, for units that have both.
    select r.ZYID, r.ZYMC, 3, 1, 0, '单位工程措施费合计',
           '单位工程措施费合计≠单位工程单价措施费(技术措施费)+单位工程总价措施费(组织措施费)',
           '', 0, '单位工程措施费合计', r.X, r.Y, 1
      from (select zy.ZYID, zy.ZYMC, round(ifnull(zy.CSXMQD, 0), 2) as X,
                   round(a.total, 2) + round(b.total, 2) as Y
              from ZYXX zy
              join (select ZYID, sum(ifnull(JE, 0)) as total from ZYFYB
                     where FYLB = 22 and ifnull(BZ, '') not like '%\_22' escape '\' group by ZYID) a
                on a.ZYID = zy.ZYID
              join (select z.ZYID as ZYID, sum(ifnull(z.JE, 0)) as total
                      from ZYFYMXB z join ZYXX e on e.ZYID = z.ZYID
                     where z.FYLB = 21
                       and ifnull(z.BZ, '') <> case when instr(ifnull(e.DEMC, ''), '2008') > 0
                                                    then 'QDAWF' else 'QTCSF' end
                     group by z.ZYID) b
                on b.ZYID = zy.ZYID
             where instr(ifnull(zy.DEMC, ''), '2008') > 0 or instr(ifnull(zy.DEMC, ''), '2016') > 0) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 14 and 17. Day-work total against its rows: labour times 1.38 on the
    -- 2008 edition, the plain sum on every other.
    select r.ZYID, r.ZYMC, 3, 1, 0, '计日工合计',
           case when r.ed2008 then '08定额【单位工程信息汇总】中计日工不等于【计日工】明细中人工*1.38+村料+机械之合'
                else '【单位工程信息汇总】计日工≠【计日工】中所有计日工明细费用之和' end,
           '', 0, '计日工合计', r.X, r.Y, 1
      from (select zy.ZYID, zy.ZYMC, instr(ifnull(zy.DEMC, ''), '2008') > 0 as ed2008,
                   round(ifnull(fy.JE, 0), 2) as X,
                   case when instr(ifnull(zy.DEMC, ''), '2008') > 0
                        then round(ifnull((select sum(ifnull(z.JE, 0)) from ZYFYMXB z
                                            where z.ZYID = zy.ZYID and z.FYLB in (332, 333)), 0), 2)
                             + round(1.38 * ifnull((select sum(ifnull(z.JE, 0)) from ZYFYMXB z
                                                     where z.ZYID = zy.ZYID and z.FYLB = 331), 0), 2)
                        else round(ifnull((select sum(ifnull(z.JE, 0)) from ZYFYMXB z
                                            where z.ZYID = zy.ZYID and z.FYLB in (331, 332, 333)), 0), 2) end as Y
              from ZYXX zy join ZYFYB fy on fy.ZYID = zy.ZYID and fy.FYLB = 33) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 15. Lump-sum measure and statutory fee rows: quantity times price.
    select r.ZYID, r.ZYMC, 3, 1, 0, r.MC, '【总价措施】中' || ifnull(r.MC, '') || '≠数量×单价',
           '', 0, r.MC, r.JE, r.Y, 1
      from (select z.ZYID, zy.ZYMC, z.MC, z.JE, cast(trim(ifnull(z.JE, 0)) as real) as X,
                   round(ifnull(z.SL, 0) * ifnull(z.DJ, 0), 2) as Y
              from ZYFYMXB z join ZYXX zy on zy.ZYID = z.ZYID
             where z.FYLB in (21, 41) and ifnull(z.BZ, '') not in ('GF', 'SJ', 'QDAWF', 'QTCSF')) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 16. Statutory fee total on the 2008 edition against its detail rows.
    select r.ZYID, r.ZYMC, 3, 1, 0, r.FYMC,
           ifnull(r.FYMC, '') || '不等于各' || ifnull(r.FYMC, '') || '明细金额之和',
           '', 0, r.FYMC, r.JE, r.Y, 1
      from (select zy.ZYID, zy.ZYMC, fy.FYMC, fy.JE, round(ifnull(fy.JE, 0), 2) as X,
                   round(ifnull((select sum(ifnull(z.JE, 0)) from ZYFYMXB z
                                  where z.ZYID = zy.ZYID and z.FYLB = fy.FYLB and z.FYLB in (321, 322, 41, 51)
                                    and ifnull(z.BZ, '') <> 'GF'), 0), 2) as Y
              from ZYXX zy join ZYFYB fy on fy.ZYID = zy.ZYID and fy.BZ = 'GF'
             where instr(ifnull(zy.DEMC, ''), '2008') > 0) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 18. Other measures of the 2016 edition against night work, second
    -- carriage and winter and rain season work.
    select r.ZYID, r.ZYMC, 3, 7, 0, '总价措施',
           '16定额中其他措施费(费率类)≠夜间施工增加费+二次搬运费+冬雨季施工增加费',
           '', 0, '其他措施费(费率类)', r.Y, r.X, 1
      from (select zy.ZYID, zy.ZYMC, round(ifnull(q.JE, 0), 2) as X,
                   ifnull((select sum(round(ifnull(z.JE, 0), 2)) from ZYFYMXB z
                            where z.ZYID = zy.ZYID and z.BZ in ('DYSGF', 'ECBY', 'YJSGF')), 0) as Y
              from ZYXX zy join ZYFYMXB q on q.ZYID = zy.ZYID and q.BZ = 'QTCSF'
             where instr(ifnull(zy.DEMC, ''), '2016') > 0) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.6
    union
    -- 19. Safe and civilised construction fee of the 2008 edition against its
    -- three parts; here the band is symmetric.
    select r.ZYID, r.ZYMC, 3, 1, 0, '安全文明施工费',
           '安全文明施工费≠安全生产费+文明施工措施费+扬尘污染防治增加费',
           '', 0, '安全文明施工费', r.JE, r.Y, 1
      from (select zy.ZYID, zy.ZYMC, q.JE, round(ifnull(q.JE, 0), 2) as X,
                   round(ifnull((select sum(ifnull(z.JE, 0)) from ZYFYMXB z
                                  where z.ZYID = zy.ZYID and z.FYLB = 21
                                    and z.BZ in ('AQSCF', 'WMSGCSF', 'YCWRFZZJF')), 0), 2) as Y
              from ZYXX zy join ZYFYMXB q on q.ZYID = zy.ZYID and q.FYLB = 21 and q.BZ = 'QDAWF'
             where instr(ifnull(zy.DEMC, ''), '2008') > 0) r
     where r.X > r.Y + 0.5 or r.X < r.Y - 0.5
  ) u on u.ZYID = zy.ZYID
union
-- 20. The section's bid price against its single projects' costs.
select r.ID, null, '', null, '', 1, 1, 0, '标段信息', '【标段信息】中投标价格不等于各单项工程造价之和',
       '', 0, '投标价格', r.XMZJ, r.X, 1
  from (select bd.ID, bd.XMZJ, round(ifnull((select sum(ifnull(xm.XMZJ, 0)) from XMXX xm), 0), 2) as X,
               round(ifnull(bd.XMZJ, 0), 2) as Y
          from BDXX bd) r
 where r.X > r.Y + 0.5 or r.X < r.Y - 0.6;
